#include "app/panel_visibility.h"

#include <gtest/gtest.h>

namespace miravel {
namespace {

TEST(PanelVisibility, NearMeansWithinEightPoints) {
  const PanelRect r{100, 50, 400, 300};
  EXPECT_TRUE(pointer_near_panel(r, PointerPos{92, 42}));
  EXPECT_FALSE(pointer_near_panel(r, PointerPos{91.9f, 42}));
  EXPECT_TRUE(pointer_near_panel(r, PointerPos{408, 308}));
  EXPECT_FALSE(pointer_near_panel(r, PointerPos{250, 308.1f}));
  EXPECT_FALSE(pointer_near_panel(std::nullopt, PointerPos{200, 200}));
  EXPECT_FALSE(pointer_near_panel(r, std::nullopt));
}

TEST(PanelVisibility, Decisions) {
  struct Row {
    bool pinned, breath, finished;
    double idle;
    bool near, busy;
    bool show, forget, hide;
  };
  const Row rows[] = {
      // unpinned, active (exactly 3 s still counts as active)
      {false, false, false, 3.0, false, false, true, false, false},
      // unpinned, resting away from the panel: panel and pointer go
      {false, false, false, 3.01, false, false, false, true, true},
      // resting, but near the panel or busy: stays
      {false, false, false, 10.0, true, false, true, false, false},
      {false, false, false, 10.0, false, true, true, false, false},
      // pinned: always shown outside the practice
      {true, false, false, 100.0, false, false, true, false, false},
      // practice: never shown; pointer hides after 3 s unless finished
      {true, true, false, 1.0, false, false, false, true, false},
      {true, true, false, 5.0, false, false, false, true, true},
      {true, true, true, 5.0, false, false, false, true, false},
      {false, true, false, 2.0, true, true, false, true, false},
      {false, true, false, 5.0, true, true, false, true, true},
      {false, true, true, 5.0, false, false, false, true, false},
  };
  int i = 0;
  for (const Row& r : rows) {
    PanelVisibilityInput in;
    in.pinned = r.pinned;
    in.breath_on = r.breath;
    in.breath_finished = r.finished;
    in.idle = r.idle;
    in.near = r.near;
    in.busy = r.busy;
    const PanelVisibility v = decide_panel_visibility(in);
    EXPECT_EQ(v.show_panel, r.show) << "row " << i;
    EXPECT_EQ(v.forget_rect, r.forget) << "row " << i;
    EXPECT_EQ(v.hide_pointer, r.hide) << "row " << i;
    ++i;
  }
}

}  // namespace
}  // namespace miravel
