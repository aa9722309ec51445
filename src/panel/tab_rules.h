#pragma once
// The tables and rules of the sound, breathing and cosmos tabs that do not
// draw anything: what a card or button selects, what a click changes and the
// texts built from the settings. The tab files draw with them.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "audio/audio_shared.h"
#include "settings/records.h"

namespace miravel::panel {

// ---- 背景聲音 -------------------------------------------------------------------------

// The tone cards, in Hz.
inline constexpr std::array<float, 8> CARRIER_CHOICES{174.0f, 396.0f, 417.0f, 528.0f, 639.0f, 741.0f, 852.0f, 963.0f};

struct BeatBand {
  std::string_view letter;
  std::string_view name;
  float beat_hz;  // what a click sets
  std::string_view range;
};
inline constexpr std::array<BeatBand, 4> BEAT_BANDS{{
    {"δ", "德爾塔", 2.0f, "0.5～4 Hz"},
    {"θ", "西塔", 6.0f, "4～8 Hz"},
    {"α", "阿爾法", 10.0f, "8～13 Hz"},
    {"β", "貝塔", 18.0f, "13～30 Hz"},
}};

// One short note per ambience row (row 0, 無, has none).
inline constexpr std::array<std::string_view, 11> AMBIENCE_NOTES{
    "",           "柔和的沙沙", "低沉的轟轟", "細雨與雨滴", "一道道浪",    "貝殼裡的回聲",
    "滂沱與雨幕", "隨機遠雷",   "溪水與水泡", "隨機鳥鳴",   "隨機一片蛙鳴"};

inline constexpr std::uint64_t MUSIC_MODE_PURE = 2;  // 純音
inline constexpr std::uint64_t MUSIC_MODE_FILE = 3;  // 檔案

// A tone card is selected while its value is the only tone.
bool carrier_card_selected(const AudioParams& a, float hz);
// A tone card's click: that tone alone, music on.
void pick_carrier(AudioParams& a, float hz);
// The band row shown selected: the band of the beat while the mode has a
// beat (雙耳節拍, 等時音); none in 純音 and 檔案.
std::optional<std::size_t> selected_beat_band(const AudioParams& a);
// A band's click: its beat; 純音 becomes 雙耳節拍, the other modes stay.
void pick_beat_band(AudioParams& a, std::size_t row);
// "德爾塔頻段 0.5～4 Hz，按一下設成 2 Hz".
std::string beat_band_hover(const BeatBand& band);
// "音高改成 528 Hz（第二個音高清成 0）".
std::string carrier_card_hover(float hz);

// ---- 呼吸練習 -------------------------------------------------------------------------

// The practice length buttons, minutes (0 = 不限).
inline constexpr std::array<float, 5> BREATH_LENGTH_CHOICES{2.0f, 5.0f, 10.0f, 15.0f, 0.0f};
// "2 分" … "15 分", "不限".
std::string breath_length_button_text(float minutes);
// Within 0.01 of the stored minutes.
bool breath_length_selected(float stored, float choice);
// "一次 10 秒，約 30 次呼吸", or "一次 11 秒，自己按結束" without a limit.
std::string breath_length_summary(const BreathSettings& b);

// ---- 宇宙背景 -------------------------------------------------------------------------

inline constexpr std::uint32_t ALL_COSMOS_KINDS = 0x3FF;

// Per kind, the Chinese names of its scenes in table order joined by "、";
// built once.
const std::array<std::string, 10>& cosmos_kind_hover_texts();
// Per scene, "中文名　English" for the fixed-scene list; built once.
const std::array<std::string, 26>& cosmos_scene_entries();
// 下一個: while no crossfade runs, change now to the next scene, even into
// the scene on screen (a new arrangement of it). False while one runs.
bool press_next_scene(CosmosSettings& s);
// "現在：" and the scene on screen: the incoming one from halfway through a
// crossfade.
std::string cosmos_now_text(const CosmosSettings& s);

}  // namespace miravel::panel
