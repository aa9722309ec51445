#pragma once
// The twelve one-click sound presets and how one is applied. Plain logic: the
// buttons that show them are drawn elsewhere.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "audio/audio_shared.h"
#include "tunnel/journey.h"

namespace miravel {

struct QuickPreset {
  std::string_view name;
  std::uint64_t modulation;  // MODULATION_NAMES row
  std::uint64_t ambience;    // AMBIENCE_NAMES row, 0 = none
  float carrier_hz;
  float carrier2_hz;  // 0 = none
  float beat_hz;
  float minutes;
};

inline constexpr std::array<QuickPreset, 12> QUICK_PRESETS{{
    {"夜深", 2, 2, 174.0f, 0.0f, 2.0f, 20.0f},
    {"靜坐", 1, 0, 528.0f, 0.0f, 6.0f, 15.0f},
    {"凝神", 0, 0, 852.0f, 0.0f, 18.0f, 10.0f},
    {"放鬆", 2, 1, 396.0f, 0.0f, 10.0f, 15.0f},
    {"晨起", 1, 0, 741.0f, 0.0f, 14.0f, 10.0f},
    {"靈感", 3, 0, 528.0f, 0.0f, 10.0f, 20.0f},
    {"釋放", 2, 0, 417.0f, 0.0f, 6.0f, 15.0f},
    {"午憩", 1, 3, 396.0f, 0.0f, 5.0f, 20.0f},
    {"讀書", 0, 1, 639.0f, 0.0f, 10.0f, 25.0f},
    {"海潮", 3, 4, 174.0f, 0.0f, 3.0f, 20.0f},
    {"天門", 1, 0, 963.0f, 0.0f, 6.0f, 15.0f},
    {"澄心境", 0, 0, 852.0f, 963.0f, 6.0f, 30.0f},
}};

// The ambience mask a preset sets: none, or that one sound alone.
std::uint32_t quick_preset_ambience_mask(const QuickPreset& preset);

// Applies row `row` (0..11; others change nothing): music on, 等時音 kept and
// any other mode made 雙耳節拍, carriers, beat, modulation, ambience, and the
// journey length in seconds (no limit applied). Nothing else changes.
void apply_quick_preset(AudioParams& audio, JourneyClock& journey, std::size_t row);

}  // namespace miravel
