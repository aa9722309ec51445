#pragma once
// Keyboard shortcuts of the normal mode and of the breathing practice.
#include <cstdint>

#include "tunnel/journey.h"

namespace miravel {

enum class ShortcutKey : std::uint8_t { space, r, s, p, up, down, f11, esc };

// What the shortcuts need of the window: the keys pressed this frame (several
// presses of one key count once), whether the window reports fullscreen, and
// the fullscreen command (it takes effect in a later frame).
class ShortcutInput {
 public:
  virtual ~ShortcutInput() = default;
  virtual bool pressed(ShortcutKey key) const = 0;
  virtual bool is_fullscreen() const = 0;  // false when the window reports nothing
  virtual void request_fullscreen(bool on) = 0;
};

// The parts of the application state the shortcuts change.
struct ShortcutTarget {
  JourneyClock& journey;
  float& flow_speed;
  std::uint64_t& style;
  std::uint8_t& pinned;
  double& last_activity;
  std::uint8_t& breath_enabled;
  std::uint8_t& breath_running;
  bool breath_finished;
};

struct ShortcutResult {
  bool new_channel = false;  // R: draw a fresh channel number
};

ShortcutResult handle_shortcut_keys(ShortcutTarget target, ShortcutInput& input, double now);

// The style S moves `style` to: the next of the seven, round.
inline std::uint64_t style_after(std::uint64_t style) { return (style + 1) % 7; }

// One ↑ or ↓ step of the flow speed, snapped to tenths and kept in 0 … 5.
float step_flow_speed(float flow, bool up);

}  // namespace miravel
