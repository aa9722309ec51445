#pragma once
// The App's cosmic background: the program built at start-up and, each frame,
// the paint callback behind the tunnel (GUI side).
#include <string>
#include <variant>

#include "cosmos/cosmos_draw.h"
#include "platform/ui/gui.h"

namespace miravel {

class App;

// Builds the program of the scene shown first (ahead on the builder when the
// background starts off); later scenes are built ahead of their crossfade.
// Without GL: the "沒有 OpenGL" text.
std::variant<GlProgram, std::string> build_cosmos_at_startup(App& app, bool have_gl);

// Adds the cosmic background's paint callback when its program exists and the
// background is on; returns whether it did (the frame's cosmos_drawn).
bool add_cosmos_background(App& app, gui::Painter& painter, gui::Rect rect, double now);

}  // namespace miravel
