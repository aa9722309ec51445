#pragma once
// The cosmos tab's playback row: the play order, the fixed scene or the
// interval and 下一個, and the scene on screen.
#include "platform/ui/gui.h"
#include "settings/records.h"

namespace miravel::panel {

void cosmos_playback_section(CosmosSettings& s, gui::Rgba hint_color);

}  // namespace miravel::panel
