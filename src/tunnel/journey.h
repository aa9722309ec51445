#pragma once
// The journey: one timed run through the tunnel, and the per-frame time step.
#include <cstdint>
#include <optional>

namespace miravel {

// Length and elapsed time are f32 seconds; the end is the input-clock value of
// the frame in which the elapsed time reached the length.
struct JourneyClock {
  float length = 300.0f;
  float elapsed = 0.0f;
  std::uint8_t running = 0;
  std::optional<double> end;
};

enum class JourneyState { not_started, running, paused, ended };

JourneyState journey_state(const JourneyClock& clock);

// Advances a running clock and detects the end. Returns true in the one frame
// in which the end is first noticed (the caller strikes the end sound then).
// A clock whose elapsed time drops below its length forgets its end.
bool step_journey_clock(JourneyClock& clock, float dt, double now);

// The run control of the panel's run button and the Space key: a journey
// that reached its length starts afresh from 0, any other pauses or runs.
void press_journey_run(JourneyClock& clock);

// clamp(elapsed / length, 0, 1).
float journey_progress(const JourneyClock& clock);

// 1 until the end, then falls smoothly to 0 over 2.5 s.
float end_fade(const std::optional<double>& end, double now);

// No step of a frame ever advances by more than 0.1 s; a nonsensical interval
// (negative or not a number) advances by nothing.
float limit_frame_dt(float dt);

}  // namespace miravel
