#pragma once
// Names, colours and texts of the breathing practice, shared by the practice
// screen and the breathing tab of the panel.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/records.h"

namespace miravel {

// The orb's target colour per phase (r, g, b, 0..255): inhale, hold, exhale,
// hold after exhale.
inline constexpr std::array<std::array<float, 3>, 4> BREATH_PHASE_COLORS{{
    {110.0f, 210.0f, 255.0f},
    {255.0f, 210.0f, 140.0f},
    {190.0f, 160.0f, 255.0f},
    {110.0f, 140.0f, 200.0f},
}};

// Shown on the orb.
inline constexpr std::array<std::string_view, 4> BREATH_PHASE_NAMES{"吸氣", "屏息", "呼氣", "停"};
// Used in the pattern label.
inline constexpr std::array<std::string_view, 4> BREATH_PHASE_SHORT_NAMES{"吸", "屏", "呼", "停"};

// One decimal (rounded to the nearest tenth) without a trailing ".0":
// 4 → "4", 5.5 → "5.5", 2.26 → "2.3", 0.04 → "0".
std::string format_trim_zero(float v);

// The phases longer than 0.05 s as short name, space and seconds, joined with
// "・": 吸 4・屏 7・呼 8. Empty when no phase is that long.
std::string breath_pattern_label(const std::array<float, 4>& durations);

// Whole minutes, a colon and two-digit seconds: 75 → "1:15".
std::string breath_time_text(double seconds);

// The rhythm's name, an ideographic space and its label: 4-6 呼吸　吸 4・呼 6.
std::string breath_pattern_line(const BreathSettings& b);

// 第 8 次・已 1:15, 第 1 次・剩 1:06, 剩 5:00 (countdown), 共 19 次呼吸・5:04 (finished).
std::string breath_time_line(const BreathSettings& b);

// 完成, 準備 or the current phase's name.
std::string_view breath_phase_label(const BreathSettings& b);

// The number under the label: 3, 2, 1 in the countdown, then the seconds left
// in the phase (at least 1); none once finished.
std::optional<std::int64_t> breath_number(const BreathSettings& b);

inline constexpr std::string_view BREATH_PAUSE_HINT = "已暫停　按空白鍵繼續";

}  // namespace miravel
