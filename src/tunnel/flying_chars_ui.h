#pragma once
// Drawing of the flying characters into the window's background painter.
#include "platform/ui/gui.h"
#include "tunnel/flying_chars_draw.h"

namespace miravel {

void draw_flying_chars(gui::Painter& painter, const FlyingChars& fc, const FlyingCharsView& view);

}  // namespace miravel
