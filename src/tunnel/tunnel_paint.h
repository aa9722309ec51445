#pragma once
// Drawing the tunnel through the window runner's GL paint callbacks (GUI side).
#include <string_view>

#include "platform/ui/gui.h"
#include "tunnel/tunnel_draw.h"

namespace miravel {

// Sets every uniform the program has (looked up by name), the blending, and
// draws the full-screen triangle. Runs inside a paint callback.
void tunnel_paint_callback(const TunnelDraw& draw, const gui::PaintInfo& info);

// Adds the tunnel's paint callback covering rect; the frame owns the record.
void add_tunnel_paint(gui::Painter& painter, gui::Rect rect, const TunnelDraw& draw);

// In place of the tunnel when its program could not be built: the error text
// centred on the window, size 16, rgb(255, 170, 150).
void draw_tunnel_error(gui::Painter& painter, gui::Rect content, std::string_view text, ImFont* font = nullptr);

}  // namespace miravel
