#pragma once
// The keys that make up the program's current state, the read scope the
// section readers go through, and remembered states.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_doc.h"

namespace miravel {

struct SchemaSection {
  std::string_view section;
  std::span<const std::string_view> keys;
};

namespace schema_detail {
inline constexpr std::array<std::string_view, 10> CHANNEL{
    "seconds", "flow", "seed", "style", "spin", "pin", "warp_color", "warp_mono", "warp_speed", "warp_swirl"};
inline constexpr std::array<std::string_view, 10> MUSIC{"enabled",  "mode",           "carrier_hz", "carrier2_hz",
                                                        "beat_hz",  "file",           "volume",     "modulation",
                                                        "ambience", "ambience_volume"};
inline constexpr std::array<std::string_view, 7> EFFECTS{"enabled", "sound",  "interval_sec", "tail",
                                                         "file",    "volume", "end_sound"};
inline constexpr std::array<std::string_view, 4> SCENERY{"enabled", "kinds", "density", "brightness"};
inline constexpr std::array<std::string_view, 2> EXIT{"enabled", "file"};
inline constexpr std::array<std::string_view, 4> RING{"enabled", "shape", "brightness", "pulse"};
inline constexpr std::array<std::string_view, 8> BREATH{"pattern", "custom", "minutes",    "guide",
                                                        "chime",   "volume", "background", "orb_transparency"};
inline constexpr std::array<std::string_view, 10> COSMOS{
    "enabled", "kinds",         "mode", "fixed", "interval_sec", "brightness", "names", "tunnel_transparency",
    "breathe", "breathe_amount"};
inline constexpr std::array<std::string_view, 9> FLY{"enabled", "orientation", "direction", "path",      "count",
                                                     "speed",   "size",        "color",     "brightness"};
}  // namespace schema_detail

// The nine sections and their 64 keys, in the order they are written and
// compared.
inline constexpr std::array<SchemaSection, 9> SETTINGS_SCHEMA{{
    {"通道", schema_detail::CHANNEL},
    {"背景音樂", schema_detail::MUSIC},
    {"背景音效", schema_detail::EFFECTS},
    {"沿途風光", schema_detail::SCENERY},
    {"出口風光", schema_detail::EXIT},
    {"音波", schema_detail::RING},
    {"呼吸練習", schema_detail::BREATH},
    {"宇宙背景", schema_detail::COSMOS},
    {"扶乩飛字", schema_detail::FLY},
}};
inline constexpr std::size_t SETTINGS_SCHEMA_KEY_COUNT = 64;

// Remembered states are sections named STATE_PREFIX + local date and time.
inline constexpr std::string_view STATE_PREFIX = "狀態 ";
inline constexpr std::size_t MAX_REMEMBERED_STATES = 15;

// Where section readers read: the ordinary sections, or one remembered
// state whose keys are "section.key".
struct IniScope {
  const IniDoc* doc = nullptr;
  std::optional<std::string> state;

  std::optional<std::string> get(std::string_view section, std::string_view key) const;
};

// Iterator step over the schema: the value of key number `index` (0..63)
// through `scope`, advancing `index`; nothing once all 64 were given.
std::optional<std::optional<std::string>> next_schema_value(const IniScope& scope, std::size_t& index);
// All 64 values in schema order.
std::vector<std::optional<std::string>> schema_values(const IniScope& scope);

// Iterator step over the document's lines from `line`: the trimmed name of
// the next header whose name begins with `prefix`; nothing at the end.
std::optional<std::string> next_section_with_prefix(const IniDoc& doc, std::size_t& line, std::string_view prefix);

}  // namespace miravel
