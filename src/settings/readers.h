#pragma once
// Section readers: each fills its record from one section through a scope,
// starting from the defaults. They never fail.
#include <array>
#include <cstdint>
#include <string_view>

#include "settings/names.h"
#include "settings/records.h"
#include "settings/scenes.h"
#include "settings/schema.h"

namespace miravel {

// The written names of the scenes, cosmos kinds and mono warp colours, row by
// row.
inline constexpr auto SCENE_NAMES = [] {
  std::array<std::string_view, SCENES.size()> rows{};
  for (std::size_t i = 0; i < SCENES.size(); ++i) rows[i] = SCENES[i].chinese;
  return rows;
}();

inline constexpr auto COSMOS_KIND_NAMES = [] {
  std::array<std::string_view, COSMOS_KINDS.size()> rows{};
  for (std::size_t i = 0; i < COSMOS_KINDS.size(); ++i) rows[i] = COSMOS_KINDS[i].name;
  return rows;
}();

inline constexpr auto WARP_MONO_NAMES = [] {
  std::array<std::string_view, WARP_MONO_COLORS.size()> rows{};
  for (std::size_t i = 0; i < WARP_MONO_COLORS.size(); ++i) rows[i] = WARP_MONO_COLORS[i].name;
  return rows;
}();

AudioParams read_audio_settings(const IniScope& scope);           // 背景音樂, 背景音效
BreathSettings read_breath_settings(const IniScope& scope);       // 呼吸練習
CosmosSettings read_cosmos_settings(const IniScope& scope);       // 宇宙背景
ScenerySettings read_scenery_settings(const IniScope& scope);     // 沿途風光
FlyingChars read_flying_chars_settings(const IniScope& scope);    // 扶乩飛字
RingWaveSettings read_ring_wave_settings(const IniScope& scope);  // 音波
WarpSettings read_warp_settings(const IniScope& scope);           // warp keys of 通道

// Nanoseconds since 1970-01-01 UTC on the wall clock (negative before 1970).
std::int64_t wall_clock_nanoseconds();
// Starting random states from such a clock reading.
std::uint64_t cosmos_seed_state(std::int64_t ns_since_1970);  // after one xorshift step
std::uint64_t flying_chars_seed_state(std::int64_t ns_since_1970);

}  // namespace miravel
