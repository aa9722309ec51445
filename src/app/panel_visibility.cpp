/*
 * Decides each frame whether the panel shows, forgets its rectangle or hides the pointer, from
 * pinning, breathing practice, idle time and nearness.
 */
#include "app/panel_visibility.h"

namespace miravel {

bool pointer_near_panel(const std::optional<PanelRect>& rect, const std::optional<PointerPos>& pointer) {
  if (!rect || !pointer) return false;
  constexpr float margin = 8.0f;
  // Example: with min_x 100, x 92 counts as near.
  return pointer->x >= rect->min_x - margin && pointer->x <= rect->max_x + margin &&
         pointer->y >= rect->min_y - margin && pointer->y <= rect->max_y + margin;
}

PanelVisibility decide_panel_visibility(const PanelVisibilityInput& in) {
  PanelVisibility v;
  const bool resting = in.idle > 3.0;
  if (in.pinned) {
    if (in.breath_on) {
      v.forget_rect = true;
      v.hide_pointer = resting && !in.breath_finished;
    } else {
      v.show_panel = true;
    }
  } else if (!resting) {
    if (in.breath_on) {
      v.forget_rect = true;
    } else {
      v.show_panel = true;
    }
  } else if (!in.breath_on && (in.near || in.busy)) {
    v.show_panel = true;
  } else {
    v.forget_rect = true;
    v.hide_pointer = in.breath_on ? !in.breath_finished : true;
  }
  return v;
}

}  // namespace miravel
