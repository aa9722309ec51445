/*
 * Pauses the journey and resets the practice to elapsed −3, the countdown, with its colour to snap
 * again.
 */
#include "breath/breath_practice.h"

namespace miravel {

void start_breath_practice(BreathPracticeTarget t, double now) {
  t.journey.running = 0;
  t.breath.elapsed = -3.0;
  t.breath.enabled = true;
  t.breath.running = true;
  t.breath.finished = false;
  t.breath.color_ready = false;
  t.last_activity = now;
}

}  // namespace miravel
