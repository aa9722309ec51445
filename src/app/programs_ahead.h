#pragma once
// Which GL programs the App may draw soon, in the order it will need them,
// and the programs it draws in place of ones not built yet.
#include "gl/program_cache.h"
#include "platform/ui/gui.h"
#include "tunnel/tunnel_draw.h"

namespace miravel {

class App;

// Priorities of the wishes, lowest built first.
inline constexpr int PRIORITY_NOW = 0;          // drawn this frame
inline constexpr int PRIORITY_NEXT_SCENE = 1;   // the rotation's next scene
inline constexpr int PRIORITY_NEXT_STYLE = 2;   // the style S goes to
inline constexpr int PRIORITY_JOURNEY = 3;      // flood and sparks ahead, scenery counts beside the current one
inline constexpr int PRIORITY_LATER = 4;        // the exit picture
inline constexpr int PRIORITY_REST = 5;         // what may show later: the background's scene while it is off

// This frame's wishes to the App's program cache, then the cache's frame
// step. `tunnel` is this frame's tunnel inputs (with the arc at `progress`).
void want_programs_ahead(App& app, const TunnelFrameInputs& tunnel, float progress, double now);

// Puts the exit program into the App once the cache has it; builds it at
// once when the exit picture is about to show and it is still missing.
void resolve_exit_program(App& app, bool needed_now, double now);

// Builds the exit program on this thread (start-up without a builder).
const ProgramResult& build_exit_program_now(App& app);

// Whether the crossfade's incoming scene can be drawn (built, or failed:
// the failure then shows as it always did).
bool cosmos_next_ready(App& app, double now);

}  // namespace miravel
