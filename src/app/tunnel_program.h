#pragma once
// Which of the tunnel's program variants draws this frame.
#include "exitview/exit_variant.h"
#include "gl/gl_program.h"
#include "tunnel/tunnel_draw.h"

namespace miravel {

class App;

// Puts the program of the record's variant into it, building that variant the
// first time it shows. When a build fails the App keeps the error text in
// place of the tunnel from then on (written beside the screenshot in
// screenshot mode) and false is returned.
bool pick_tunnel_program(App& app, TunnelDraw& draw);

// The exit program of the variant, built the first time it shows; none when
// there is no GL context or the build failed (its text is then written beside
// the screenshot in screenshot mode, once).
const GlProgram* pick_exit_program(App& app, ExitVariant v);

}  // namespace miravel
