#pragma once
// The breathing practice's clock: advances while the practice runs and ends it
// after its planned cycles with one struck singing bowl.
#include "audio/audio_shared.h"
#include "settings/records.h"

namespace miravel {

// What the timer changes: the practice's run state, and the audio handle that
// takes the finishing strike.
struct BreathTimerTarget {
  BreathSettings& breath;
  AudioShared& audio;
};

// The finishing strike: always the singing bowl, at max(breathing volume, 0.15)
// with tail 1, whatever the user's end sound, effect volume and tail are.
EndStrike breath_finish_strike(const BreathSettings& b);

// While the practice is on, running and not finished: elapsed += dt; once the
// planned total is reached, elapsed = total, running off, finished on, and the
// bowl is struck. Returns true in that one call.
bool advance_breath_timer(BreathTimerTarget t, float dt);

}  // namespace miravel
