/*
 * Gives the breathing practice's travel factor, and advances tunnel time and warp distance by the
 * flow speed times that factor.
 */
#include "tunnel/travel.h"

#include <cmath>
#include <numbers>

namespace miravel {

float travel_breath_factor(bool coupled, bool breathing, unsigned phase, float q) {
  if (!coupled) return 1.0f;
  if (!breathing) return 0.15f;
  const float s = std::sin(std::numbers::pi_v<float> * q);
  switch (phase) {
    // The inhale peaks at 2.35 when q = 0.5.
    case 0: return 0.15f + 2.2f * s;
    // For example, q = 0.5 gives −0.85, moving backwards.
    case 2: return 0.15f - s;  // runs backwards through most of the exhale
    default: return 0.15f;
  }
}

void advance_travel(Travel& t, float flow_speed, float warp_speed, float factor, float dt) {
  const float d = flow_speed * dt;
  t.tunnel_time += static_cast<double>(factor * d);
  t.warp_distance += static_cast<double>(d * warp_speed * factor);
}

}  // namespace miravel
