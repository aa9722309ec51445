#pragma once
// Whether the control panel shows and whether the pointer hides this frame.
#include <optional>

namespace miravel {

struct PanelRect {
  float min_x, min_y, max_x, max_y;
};

struct PointerPos {
  float x, y;
};

// Inside the rectangle grown by 8 points on every side, bounds included.
bool pointer_near_panel(const std::optional<PanelRect>& rect, const std::optional<PointerPos>& pointer);

struct PanelVisibilityInput {
  bool pinned = false;
  bool breath_on = false;
  bool breath_finished = false;
  double idle = 0.0;  // seconds since the last activity
  bool near = false;  // pointer near the last panel rectangle
  bool busy = false;  // keyboard focus, a held pointer button or an open popup
};

struct PanelVisibility {
  bool show_panel = false;
  bool forget_rect = false;
  bool hide_pointer = false;
};

// Idle time above 3 s counts as resting; exactly 3 s still counts as active.
PanelVisibility decide_panel_visibility(const PanelVisibilityInput& in);

}  // namespace miravel
