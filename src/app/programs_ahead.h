#pragma once
// Which GL programs the App may draw soon, in the order it will need them,
// and the programs it draws in place of ones not built yet.
#include "exitview/exit_variant.h"
#include "gl/program_cache.h"
#include "platform/ui/gui.h"
#include "tunnel/tunnel_draw.h"

namespace miravel {

class App;

// Priorities of the wishes, lowest built first; what is drawn this frame
// asks with PRIORITY_WAITED_FOR (0).
inline constexpr int PRIORITY_NEXT_SCENE = 1;  // the rotation's next scene
inline constexpr int PRIORITY_NEXT_STYLE = 2;  // the style S goes to
inline constexpr int PRIORITY_JOURNEY = 3;     // flood and sparks ahead, scenery counts beside the current one
inline constexpr int PRIORITY_LATER = 4;       // the exit picture
inline constexpr int PRIORITY_REST = 5;        // what may show later: the background's scene while it is off

// This frame's wishes to the App's program cache, then the cache's frame
// step. `tunnel` is this frame's tunnel inputs (with the arc at `progress`).
void want_programs_ahead(App& app, const TunnelFrameInputs& tunnel, float progress, double now);

// The exit program of the variant: from the cache, or built here and now when
// a frame shows it before it was built ahead. None without a GL context or
// when the build failed (its text then goes beside the screenshot in
// screenshot mode, once).
const GlProgram* find_exit_program(App& app, ExitVariant v, double now);

// Whether the crossfade's incoming scene can be drawn (built, or failed:
// the failure then shows as it always did).
bool cosmos_next_ready(App& app, double now);

}  // namespace miravel
