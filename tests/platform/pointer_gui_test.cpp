// The pointer position a frame reports, in a real window under X.
#include "platform/ui/gui.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace miravel::gui {
namespace {

const std::vector<Vec2> TARGETS{{100, 50}, {420, 300}, {37, 211}};

// Moves the pointer to each target in turn, one every 10 frames, and notes
// where the last frame before the next warp saw it.
struct WarpApp final : App {
  std::vector<std::optional<Vec2>>* seen = nullptr;
  int frames = 0;
  void update(Frame& f) override {
    ++frames;
    const auto step = static_cast<std::size_t>(frames / 10);
    if (frames % 10 == 9 && step >= 1) seen->push_back(f.input().pointer_pos);
    if (step > TARGETS.size()) {
      f.close();
    } else if (frames % 10 == 0) {
      // Moved by another X client, as xdotool or a remote desktop does:
      // SDL's own warp would tell SDL where the pointer went.
      const Vec2 t = TARGETS[step - 1];
      int wx = 0, wy = 0;
      SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &wx, &wy);
      const std::string cmd = "xdotool mousemove " + std::to_string(wx + static_cast<int>(t.x)) + " " +
                              std::to_string(wy + static_cast<int>(t.y));
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
  }
};

// A warped pointer (as remote desktops and input tools move it) reaches the
// frames at once, not only after the next click.
// It moves the display's one pointer, so it needs a display of its own:
// tests/e2e/pointer.sh runs it on one (other windows on a shared display
// would take the pointer from it).
TEST(Pointer, AWarpedPointerIsSeenWhereItWent) {
  if (!std::getenv("MIRAVEL_PRIVATE_DISPLAY")) GTEST_SKIP() << "needs a display of its own (tests/e2e/pointer.sh)";
  std::vector<std::optional<Vec2>> seen;
  WindowOptions opt;
  opt.title = "pointer test";
  opt.inner_size = {640, 360};
  const std::string err = run_native(opt, [&](CreationContext&) {
    auto app = std::make_unique<WarpApp>();
    app->seen = &seen;
    return app;
  });
  ASSERT_EQ(err, "");
  ASSERT_EQ(seen.size(), TARGETS.size());
  for (std::size_t i = 0; i < TARGETS.size(); ++i) {
    ASSERT_TRUE(seen[i].has_value()) << "target " << i;
    EXPECT_FLOAT_EQ(seen[i]->x, TARGETS[i].x) << "target " << i;
    EXPECT_FLOAT_EQ(seen[i]->y, TARGETS[i].y) << "target " << i;
  }
}

}  // namespace
}  // namespace miravel::gui
