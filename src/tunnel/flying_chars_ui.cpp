// Paints the flying characters over the tunnel: farthest first, each with a
// soft additive glow under it.
#include "tunnel/flying_chars_ui.h"

#include "platform/ui/fonts.h"

namespace miravel {

void draw_flying_chars(gui::Painter& painter, const FlyingChars& fc, const FlyingCharsView& view) {
  if (!flying_chars_visible(fc, view)) return;
  for (const FlyingChar* item : flying_chars_paint_order(fc.items)) {
    const std::optional<FlyingCharPaint> p = flying_char_paint(fc, *item, view);
    if (!p) continue;
    const fonts::TextLayout layout = fonts::layout_text(fonts::Font{fonts::Family::Proportional, p->size}, item->text);
    const float d = p->glow_offset;
    if (p->glow != gui::TRANSPARENT) {
      for (const gui::Vec2 o : {gui::Vec2{-d, 0.0f}, gui::Vec2{d, 0.0f}, gui::Vec2{0.0f, -d}, gui::Vec2{0.0f, d}})
        fonts::draw_layout_rotated(painter, layout, {p->center.x + o.x, p->center.y + o.y}, p->turn, p->glow);
    }
    fonts::draw_layout_rotated(painter, layout, p->center, p->turn, p->color);
  }
}

}  // namespace miravel
