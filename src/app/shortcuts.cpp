/*
 * Turns this frame's key presses into changes of the application state. While the breathing
 * practice is on, only Space, F11 and Esc act. Otherwise the arrows, S, P, Space, R, F11 and Esc
 * act.
 */
#include "app/shortcuts.h"

#include <cmath>

namespace miravel {

float step_flow_speed(float flow, bool up) {
  // Snaps to tenths, so 1.0 stepped up gives round(11.0) / 10 = 1.1. A NaN, or a result at or
  // below 0, gives 0, and anything above 5 is held at 5.
  const float v = std::round((flow + (up ? 0.1f : -0.1f)) * 10.0f) / 10.0f;
  if (!(v > 0.0f)) return 0.0f;
  return v > 5.0f ? 5.0f : v;
}

// The target is taken by value, but its members are references, so every write lands in the
// application state; only breath_finished is a copy.
ShortcutResult handle_shortcut_keys(ShortcutTarget t, ShortcutInput& in, double now) {
  ShortcutResult result;
  const bool space = in.pressed(ShortcutKey::space);
  const bool r = in.pressed(ShortcutKey::r);
  const bool f11 = in.pressed(ShortcutKey::f11);
  const bool esc = in.pressed(ShortcutKey::esc);
  const bool fullscreen = in.is_fullscreen();

  // Returns early, so the arrows, S, P and R do nothing during the practice.
  if (t.breath_enabled) {
    if (space && !t.breath_finished) {
      t.breath_running = t.breath_running ? 0 : 1;
      t.last_activity = now;
    }
    if (f11) in.request_fullscreen(!fullscreen);
    if (esc) {
      if (fullscreen) {
        in.request_fullscreen(false);
      } else {
        t.breath_enabled = 0;
      }
    }
    return result;
  }

  const bool up = in.pressed(ShortcutKey::up);
  const bool down = in.pressed(ShortcutKey::down);
  // Pressing both arrows in one frame cancels out.
  if (up != down) t.flow_speed = step_flow_speed(t.flow_speed, up);
  if (in.pressed(ShortcutKey::s)) t.style = style_after(t.style);
  if (in.pressed(ShortcutKey::p)) {
    t.pinned = t.pinned ? 0 : 1;
    t.last_activity = now;
  }
  if (space) press_journey_run(t.journey);
  if (r) result.new_channel = true;
  if (f11) in.request_fullscreen(!fullscreen);
  // In fullscreen, Esc only leaves fullscreen; otherwise it rewinds the journey to 0 and stops it.
  if (esc) {
    if (fullscreen) {
      in.request_fullscreen(false);
    } else {
      t.journey.elapsed = 0.0f;
      t.journey.running = 0;
    }
  }
  return result;
}

}  // namespace miravel
