/*
 * Turns a quick-preset table row into audio and journey settings, with the preset's single
 * ambience row widened into a one-bit mask that both the apply step and the panel's match test
 * compare against.
 */
#include "panel/quick_presets.h"

namespace miravel {

std::uint32_t quick_preset_ambience_mask(const QuickPreset& preset) {
  // Row 0 and rows from 32 up give 0, since a shift by 32 or more does not fit a 32-bit mask; row
  // 4 gives 1 << 4 = 16.
  if (preset.ambience == 0 || preset.ambience >= 32) return 0;
  return std::uint32_t{1} << preset.ambience;
}

void apply_quick_preset(AudioParams& audio, JourneyClock& journey, std::size_t row) {
  if (row >= QUICK_PRESETS.size()) return;
  const QuickPreset& p = QUICK_PRESETS[row];
  audio.music_on = true;
  if (audio.music_mode != 1) audio.music_mode = 0;
  audio.carrier_hz = p.carrier_hz;
  audio.carrier2_hz = p.carrier2_hz;
  audio.beat_hz = p.beat_hz;
  audio.modulation = p.modulation;
  audio.ambience = quick_preset_ambience_mask(p);
  journey.length = p.minutes * 60.0f;
}

}  // namespace miravel
