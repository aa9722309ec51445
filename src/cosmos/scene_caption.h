#pragma once
// The caption naming the cosmic scene on screen (GUI side).
#include "platform/ui/gui.h"
#include "settings/records.h"

namespace miravel {

// Paints the scene's name at the window's lower left while it fades in and
// out; nothing unless the background was drawn this frame.
void draw_scene_caption(const CosmosSettings& cosmos, gui::Painter& painter, gui::Rect window, bool cosmos_drawn);

}  // namespace miravel
