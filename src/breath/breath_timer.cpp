/*
 * Advances the practice clock by each frame's dt and ends a limited practice exactly at its
 * planned total. The end sets the run flags and strikes the bowl through the audio handle.
 */
#include "breath/breath_timer.h"

#include <algorithm>

#include "breath/breath_coupling.h"
#include "breath/breath_plan.h"

namespace miravel {

EndStrike breath_finish_strike(const BreathSettings& b) {
  const float v = b.volume > 0.15f ? b.volume : 0.15f;  // a NaN volume strikes at 0.15
  return EndStrike{1, v, 1.0f};
}

bool advance_breath_timer(BreathTimerTarget t, float dt) {
  BreathSettings& b = t.breath;
  if (!b.enabled || !b.running || b.finished) return false;
  b.elapsed += static_cast<double>(dt);
  const BreathCyclePlan plan = breath_cycle_plan(breath_durations(b), b.minutes);
  if (!plan.limited || b.elapsed < plan.total) return false;
  // Clamping to total keeps the finished time at the planned length, not overshot by the last dt.
  b.elapsed = plan.total;
  b.running = false;
  b.finished = true;
  t.audio.play_end_sound(breath_finish_strike(b));
  return true;
}

}  // namespace miravel
