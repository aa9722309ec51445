#pragma once
// A window for the frame steps in which no key is ever pressed and that is
// never fullscreen.
#include "app/shortcuts.h"

namespace miravel::testing {

struct NoKeys final : ShortcutInput {
  bool pressed(ShortcutKey) const override { return false; }
  bool is_fullscreen() const override { return false; }
  void request_fullscreen(bool) override {}
};

}  // namespace miravel::testing
