#pragma once
// The tunnel's travel: tunnel time and warp distance move with the flow speed,
// whether or not a journey runs.
#include <cstdint>

namespace miravel {

enum class BreathPhaseKind : unsigned { inhale = 0, hold = 1, exhale = 2, hold_after = 3 };

// Travel factor of the breathing practice. coupled: the practice is on and the
// tunnel breathes with it; breathing: it also runs, past its countdown and not
// finished, in phase `phase` with progress q.
float travel_breath_factor(bool coupled, bool breathing, unsigned phase, float q);

struct Travel {
  double tunnel_time = 20.0;
  double warp_distance = 0.0;
};

void advance_travel(Travel& travel, float flow_speed, float warp_speed, float factor, float dt);

}  // namespace miravel
