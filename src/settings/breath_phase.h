#pragma once
// Breathing rhythms and the phase function shared by the breathing practice,
// the visuals that follow it and the synthesizer's breath cue.

#include <array>
#include <cstdint>
#include <string_view>

namespace miravel {

// One preset rhythm: seconds of inhale, hold, exhale and hold after exhale.
struct BreathPattern {
  std::string_view name;
  float inhale;
  float hold;
  float exhale;
  float hold_after;

  constexpr std::array<float, 4> durations() const { return {inhale, hold, exhale, hold_after}; }
};

inline constexpr std::array<BreathPattern, 5> BREATH_PATTERNS{{
    {"4-6 呼吸", 4.0f, 0.0f, 6.0f, 0.0f},
    {"方塊呼吸", 4.0f, 4.0f, 4.0f, 4.0f},
    {"4-7-8 呼吸", 4.0f, 7.0f, 8.0f, 0.0f},
    {"平衡呼吸", 5.0f, 0.0f, 5.0f, 0.0f},
    {"共振呼吸", 5.5f, 0.0f, 5.5f, 0.0f},
}};

// Index of the user's own rhythm (its durations live in the breathing settings).
inline constexpr std::uint32_t BREATH_PATTERN_CUSTOM = 5;
inline constexpr std::string_view BREATH_PATTERN_CUSTOM_NAME = "自訂";

struct BreathPhase {
  std::uint32_t phase = 0;    // 0 inhale, 1 hold, 2 exhale, 3 hold after exhale
  float progress = 0.0f;      // share of the current phase that has passed, 0..1
  float level = 0.0f;         // fullness of the breath, 0..1
  float seconds_left = 0.0f;  // until the current phase ends
  std::uint32_t cycle = 0;    // whole cycles completed (saturating)
};

// Where in the rhythm `t` seconds fall. Negative durations count as 0; a rhythm
// shorter than half a second in total always reports the start of an inhale
// with everything at 0.
BreathPhase breath_phase_at(const std::array<float, 4>& durations, double t);
BreathPhase breath_phase_at(float inhale, float hold, float exhale, float hold_after, double t);

}  // namespace miravel
