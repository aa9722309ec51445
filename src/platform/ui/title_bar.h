// Dark window title bar.
#pragma once

#include "platform/ui/gui.h"

namespace miravel::gui {

// Asks the window system for a dark title bar on the program's windows. X11
// window managers draw their own decorations and offer no common request
// for a dark variant, so this does nothing here.
void apply_dark_title_bar(Frame& frame);

}  // namespace miravel::gui
