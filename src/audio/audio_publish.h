#pragma once
// Hands the wanted sound to the audio thread, rewriting the shared record only
// when something changed.
#include <array>
#include <cstdint>

#include "audio/audio_shared.h"

namespace miravel {

// What the breathing practice contributes to the sound this frame.
struct BreathSound {
  bool practice_on = false;  // the practice mode is on (countdown, pause, finish included)
  bool breathing = false;    // running, not finished, past the countdown
  double elapsed = 0.0;
  std::array<float, 4> pattern{4.0f, 0.0f, 6.0f, 0.0f};
  std::uint64_t guide = 0;
  bool chime = true;
  float volume = 0.5f;
};

// The app's own parameters with the journey's end and the practice applied:
// after the end, music, effect strikes and ambience are silent, except that
// music and ambience go on while the practice is on; the practice itself
// keeps effect strikes off.
AudioParams wanted_audio_params(const AudioParams& own, bool journey_over, const BreathSound& breath);

// Compares `wanted` with the shared record under its lock and replaces the
// record's parameters only when a field differs (the counters stay). Starts the
// audio thread once anything should sound. Returns true when it rewrote.
bool publish_wanted_params(AudioShared& audio, const AudioParams& wanted);

}  // namespace miravel
