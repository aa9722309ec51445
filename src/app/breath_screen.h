#pragma once
// The breathing practice screen: veil, particles, halo, progress ring, orb,
// labels and the small control area, drawn over everything else while the
// practice is on.
#include <cstdint>
#include <span>
#include <string_view>

#include "breath/breath_screen_model.h"
#include "platform/ui/fonts.h"
#include "platform/ui/gui.h"

namespace miravel {

class App;

// Adds one untextured triangle mesh for a radial glow (see build_glow_mesh).
void radial_glow_mesh(gui::Painter& painter, float cx, float cy, float radius, std::span<const GlowStop> stops);

// Text anchored at its centre. With the outline flag: five dark copies around
// it, then the text in warm white; without it, the text in `plain`.
void draw_outlined_text(bool outline, gui::Painter& painter, gui::Rgba plain, float x, float y, std::string_view text,
                        fonts::Font font);

// The control area's content. result: 0 nothing, 1 leave, 2 restart,
// 3 toggle fullscreen. The pause button toggles `running` itself.
void breath_overlay_controls(float& volume, bool& running, bool finished, int& result, bool fullscreen);

// The practice screen on `painter`; shows the control area while the user is
// active (or with --panel in screenshot mode) and once finished, and acts on
// its result. dt is 0 in screenshot mode.
void draw_breath_screen(App& app, gui::Frame& frame, gui::Painter& painter, gui::Rect window, double now, float dt,
                        bool fullscreen);

// Whether the control area shows this frame.
bool breath_controls_shown(const App& app, double now);

}  // namespace miravel
