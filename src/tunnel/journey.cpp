/*
 * Pure functions over a JourneyClock. The run button calls press_journey_run, each frame calls
 * step_journey_clock to advance the time and stamp the end, and state, progress and end fade are
 * then read from the clock.
 */
#include "tunnel/journey.h"

#include <algorithm>
#include <cmath>

namespace miravel {

JourneyState journey_state(const JourneyClock& c) {
  if (c.end.has_value() || c.elapsed >= c.length) return JourneyState::ended;
  if (c.running) return JourneyState::running;
  if (c.elapsed > 0.0f) return JourneyState::paused;
  return JourneyState::not_started;
}

void press_journey_run(JourneyClock& c) {
  // A finished journey restarts from zero and runs.
  if (c.elapsed >= c.length) {
    c.elapsed = 0.0f;
    c.running = 1;
  } else {
    c.running = c.running ? 0 : 1;
  }
}

bool step_journey_clock(JourneyClock& c, float dt, double now) {
  if (c.running) {
    c.elapsed += dt;
    // Clamps elapsed time to the length and stops the clock.
    if (c.elapsed >= c.length) {
      c.elapsed = c.length;
      c.running = 0;
    }
  }
  if (c.elapsed >= c.length) {
    if (!c.end.has_value()) {
      c.end = now;
      return true;
    }
  } else if (c.end.has_value()) {
    c.end.reset();
  }
  return false;
}

float journey_progress(const JourneyClock& c) {
  const float p = c.elapsed / c.length;
  if (!(p > 0.0f)) return 0.0f;  // also a zero or broken length
  return std::min(p, 1.0f);
}

float end_fade(const std::optional<double>& end, double now) {
  if (!end.has_value()) return 1.0f;
  double x = (now - *end) / 2.5;
  if (!(x > 0.0)) x = 0.0;
  if (x > 1.0) x = 1.0;
  // One minus smoothstep 3x² − 2x³: at 1.25 s after the end, x = 0.5 gives 0.5.
  return static_cast<float>(1.0 - x * x * (3.0 - 2.0 * x));
}

float limit_frame_dt(float dt) {
  if (!(dt > 0.0f)) return 0.0f;
  return std::min(dt, 0.1f);
}

}  // namespace miravel
