#pragma once
// Which of the tunnel's program variants draws this frame.
#include "gl/gl_program.h"
#include "tunnel/tunnel_draw.h"

namespace miravel {

class App;

// Puts the program of the record's variant into it. While that variant is
// still being built ahead, the one drawn last stands in; only when there is
// none (the first frame) is it built here and now. When a
// build fails the App keeps the error text in place of the tunnel from then
// on (written beside the screenshot in screenshot mode) and false is returned.
bool pick_tunnel_program(App& app, TunnelDraw& draw, double now);

}  // namespace miravel
