#include "app/file_players.h"

#include <string_view>

namespace miravel {

namespace {

constexpr std::uint64_t FROM_FILE = 3;  // 檔案, in both the music modes and the effect sounds
constexpr double MIN_STRIKE_INTERVAL = 0.5;

}  // namespace

void drive_file_players(FilePlayers p, const AudioParams& wanted, double now) {
  const bool music_from_file = wanted.music_on && wanted.music_mode == FROM_FILE;
  p.music.sync(p.mci, music_from_file ? std::string_view(wanted.music_file) : std::string_view(), wanted.music_volume,
               true);
  // The effect file stays open while it is the chosen sound, also with the
  // strikes off, so that a test strike plays it at once.
  const bool effect_from_file = wanted.effect_sound == FROM_FILE;
  p.effect.sync(p.mci, effect_from_file ? std::string_view(wanted.effect_file) : std::string_view(),
                wanted.effect_volume, false);
  if (effect_from_file && wanted.effects_on) {
    if (now >= p.next_effect_strike) {
      p.effect.play_once(p.mci);
      const double interval = wanted.effect_interval;
      // A NaN interval counts as the shortest one.
      p.next_effect_strike = now + (interval > MIN_STRIKE_INTERVAL ? interval : MIN_STRIKE_INTERVAL);
    }
  } else {
    p.next_effect_strike = now;
  }
}

}  // namespace miravel
