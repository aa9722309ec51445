/*
 * Maps a time in seconds to a place in a four-phase breathing cycle. Durations are clamped to
 * non-negative values and summed into the cycle length. The time is split into whole cycles and a
 * remainder, and the remainder is walked through the phases, subtracting each duration in turn.
 * Progress and an eased fullness level are derived from what is left of that remainder.
 */
#include "settings/breath_phase.h"

#include <cmath>
#include <limits>

namespace miravel {

namespace {

// Non-negative duration; a NaN counts as 0 like a negative value.
float non_negative(float d) { return d > 0.0f ? d : 0.0f; }

std::uint32_t saturate_u32(double v) {
  // NaN and negative counts give 0; infinity and huge counts saturate.
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

BreathPhase breath_phase_at(const std::array<float, 4>& durations, double t) {
  const float d[4] = {non_negative(durations[0]), non_negative(durations[1]), non_negative(durations[2]),
                      non_negative(durations[3])};
  const double c = static_cast<double>(d[0]) + d[1] + d[2] + d[3];
  BreathPhase out;
  // A cycle shorter than half a second returns the default, all zeros.
  if (c < 0.5) return out;

  // A time that is not a number reads as the start; an infinite one as a
  // cycle boundary far away.
  double n = 0.0;
  double r = 0.0;
  if (std::isfinite(t)) {
    // With durations 4, 0, 6, 0 (c = 10) and t = 23: n = 2 and r = 3, which falls in the inhale
    // with progress 0.75, level ≈ 0.854 and 1 second left.
    n = std::floor(t / c);
    if (!(n > 0.0)) n = 0.0;
    r = t - c * n;
    // Rounding can leave r slightly below 0.
    if (!(r > 0.0)) r = 0.0;
  } else if (t > 0.0) {
    n = std::numeric_limits<double>::infinity();
  }

  std::uint32_t phase = 0;
  double dur = d[0];
  if (r < d[0]) {
    phase = 0;
  } else {
    r -= d[0];
    if (r < d[1]) {
      phase = 1;
      dur = d[1];
    } else {
      r -= d[1];
      if (r < d[2]) {
        phase = 2;
        dur = d[2];
      } else {
        r -= d[2];
        phase = 3;
        dur = d[3];
      }
    }
  }

  float progress = 1.0f;
  // A phase of zero length reports progress 1.
  if (dur > 0.0) {
    const double p = r / dur;
    progress = static_cast<float>(p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p));
  }
  constexpr float pi = 3.14159265358979323846f;
  float level = 0.0f;
  switch (phase) {
    case 0: level = 0.5f - 0.5f * std::cos(pi * progress); break;
    case 1: level = 1.0f; break;
    case 2: level = 0.5f + 0.5f * std::cos(pi * progress); break;
    default: level = 0.0f; break;
  }
  const double left = dur - r;
  out.phase = phase;
  out.progress = progress;
  out.level = level;
  out.seconds_left = static_cast<float>(left > 0.0 ? left : 0.0);
  out.cycle = saturate_u32(n);
  return out;
}

BreathPhase breath_phase_at(float inhale, float hold, float exhale, float hold_after, double t) {
  return breath_phase_at(std::array<float, 4>{inhale, hold, exhale, hold_after}, t);
}

}  // namespace miravel
