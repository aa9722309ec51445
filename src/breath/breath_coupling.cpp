/*
 * Turns the breathing practice's settings into the values the sound, the tunnel and travel read.
 * Durations come from a preset while the pattern index names one and from the custom four
 * otherwise. The level and the travel factor then look up the phase at the elapsed time through
 * breath_phase_at.
 */
#include "breath/breath_coupling.h"

#include "settings/breath_phase.h"
#include "settings/names.h"
#include "tunnel/travel.h"

namespace miravel {

std::array<float, 4> breath_durations(const BreathSettings& b) {
  // Any index at or past BREATH_PATTERNS.size() falls through to b.custom.
  if (b.pattern < BREATH_PATTERNS.size()) return BREATH_PATTERNS[b.pattern].durations();
  return b.custom;
}

bool breath_breathing(const BreathSettings& b) { return b.enabled && b.running && !b.finished && b.elapsed >= 0.0; }

BreathSound breath_sound(const BreathSettings& b) {
  BreathSound s;
  s.practice_on = b.enabled;
  s.breathing = breath_breathing(b);
  s.elapsed = b.elapsed;
  s.pattern = breath_durations(b);
  s.guide = b.guide;
  s.chime = b.chime;
  s.volume = b.volume;
  return s;
}

float breath_practice_level(const BreathSettings& b) {
  // Finished is tested before elapsed, so a finished practice holds 0.35 whatever elapsed says.
  if (b.finished) return 0.35f;
  if (b.elapsed < 0.0) return 0.0f;
  return breath_phase_at(breath_durations(b), b.elapsed).level;
}

std::optional<float> tunnel_breath_level(const BreathSettings& b) {
  if (!b.enabled || b.background != BREATH_BACKGROUND_BLEND) return std::nullopt;
  return breath_practice_level(b);
}

float breath_travel_factor(const BreathSettings& b) {
  const bool coupled = b.enabled && b.background == BREATH_BACKGROUND_BLEND;
  const bool breathing = coupled && breath_breathing(b);
  // When not breathing, ph stays default-built and the travel factor gets its default phase and
  // progress.
  BreathPhase ph;
  if (breathing) ph = breath_phase_at(breath_durations(b), b.elapsed);
  return travel_breath_factor(coupled, breathing, ph.phase, ph.progress);
}

}  // namespace miravel
