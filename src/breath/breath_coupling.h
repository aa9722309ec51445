#pragma once
// How the breathing practice steers the sound, the tunnel's arc and its travel.
#include <array>
#include <optional>

#include "audio/audio_publish.h"
#include "settings/records.h"

namespace miravel {

// The four durations of the chosen rhythm (the custom ones past the presets).
std::array<float, 4> breath_durations(const BreathSettings& b);

// Running, not finished and past the countdown.
bool breath_breathing(const BreathSettings& b);

BreathSound breath_sound(const BreathSettings& b);

// The practice's breath level while it is on: 0 in the countdown, 0.35 once
// finished, else the rhythm's level. The tunnel (融入通道) and the cosmic
// background's breathing scale both follow it.
float breath_practice_level(const BreathSettings& b);

// The breath level L while the practice is on with the tunnel background
// (融入通道): 0 in the countdown, 0.35 once finished, else the rhythm's level.
std::optional<float> tunnel_breath_level(const BreathSettings& b);

// Travel factor of the practice (1 when the tunnel does not breathe with it).
float breath_travel_factor(const BreathSettings& b);

}  // namespace miravel
