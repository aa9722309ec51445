#include "audio/audio_publish.h"

#include <algorithm>
#include <mutex>

namespace miravel {

AudioParams wanted_audio_params(const AudioParams& own, bool over, const BreathSound& b) {
  AudioParams w = own;
  // The practice keeps its music and ambience after the journey has ended;
  // its own bowl marks its end, and periodic strikes stay off all through it.
  const bool silence = over && !b.practice_on;
  w.music_on = own.music_on && !silence;
  w.effects_on = own.effects_on && !over && !b.practice_on;
  w.ambience = silence ? 0u : own.ambience;
  w.breath_on = b.breathing;
  w.breath_elapsed = std::max(b.elapsed, 0.0);
  w.breath_pattern = b.pattern;
  w.breath_guide = b.guide;
  w.chime = b.chime;
  w.breath_volume = b.volume;
  return w;
}

bool publish_wanted_params(AudioShared& audio, const AudioParams& wanted) {
  bool rewrote = false;
  {
    std::lock_guard lock(audio.shared->mutex);
    if (!(audio.shared->record.params == wanted)) {
      audio.shared->record.params = wanted;
      rewrote = true;
    }
  }
  if (wanted.music_on || wanted.effects_on || wanted.ambience != 0 || wanted.breath_on) {
    audio.start_thread();
  }
  return rewrote;
}

}  // namespace miravel
