/*
 * Rounds the chosen minutes up to whole breathing cycles and gives the seconds they take.
 */
#include "breath/breath_plan.h"

#include <cmath>
#include <limits>

namespace miravel {

BreathCyclePlan breath_cycle_plan(const std::array<float, 4>& durations, float minutes) {
  BreathCyclePlan plan;
  // The negated test also turns away NaN minutes, leaving the plan unlimited.
  if (!(minutes > 0.0f)) return plan;
  double c = 0.0;
  for (float d : durations) c += d > 0.0f ? static_cast<double>(d) : 0.0;
  // Durations 4, 7, 8 and 0 give c = 19; five minutes give ceil(300 / 19) = 16 cycles and a total
  // of 304 s.
  const double cycle = c > 1.0 ? c : 1.0;
  const double want = std::ceil(static_cast<double>(minutes) * 60.0 / cycle);
  std::uint32_t cycles = 1;
  // Checked in double before the cast, since converting an out-of-range value to uint32 is
  // undefined.
  if (want >= 4294967295.0) {
    cycles = std::numeric_limits<std::uint32_t>::max();
  } else if (want > 1.0) {
    cycles = static_cast<std::uint32_t>(want);
  }
  plan.limited = true;
  plan.cycles = cycles;
  plan.total = static_cast<double>(cycles) * cycle;
  return plan;
}

}  // namespace miravel
