#pragma once
// The plan of one breathing practice: the chosen minutes rounded up to whole
// breathing cycles. The practice timer ends on it, the practice screen's time
// line counts down to it, and the breathing tab shows it.
#include <array>
#include <cstdint>

namespace miravel {

struct BreathCyclePlan {
  bool limited = false;      // minutes > 0; without a limit the practice never ends by itself
  std::uint32_t cycles = 0;  // whole cycles (at least 1 when limited, 0 otherwise)
  double total = 0.0;        // seconds of breathing until the end (0 when not limited)
};

// cycles = ceil(minutes · 60 / max(c, 1)) with c the sum of the four durations
// (negative ones count as 0), saturating at 2^32 − 1 and at least 1;
// total = cycles · max(c, 1). Minutes of 0 or less (or not a number) plan nothing.
BreathCyclePlan breath_cycle_plan(const std::array<float, 4>& durations, float minutes);

}  // namespace miravel
