/*
 * Draws the title lines shown at the start of a journey. draw_title_lines scales each line's
 * fractions by the window height and fades them with title_alpha. draw_glow_text lays the text out
 * once, paints rings of offset halo copies, then one sharp copy on top.
 */
#include "app/title_lines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace miravel {

namespace {

// Straight RGB of the text and of its halo, premultiplied with the alpha when drawn.
struct Palette {
  std::uint8_t text[3];
  std::uint8_t halo[3];
};
constexpr Palette LIGHT{{255, 252, 244}, {255, 220, 165}};
constexpr Palette INK{{38, 34, 36}, {255, 250, 238}};

// clamp(v, 0, 255) truncated; NaN counts as 0.
std::uint8_t byte_of(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

}  // namespace

float title_alpha(float progress) {
  // A smoothstep fade that is full up to progress 0.03 and gone from 0.29. For example, progress
  // 0.16 gives x = 0.5 and alpha 0.5. A NaN x counts as 0, so alpha is 1.
  float x = (progress - 0.03f) / 0.26f;
  x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
  return 1.0f - x * x * (3.0f - 2.0f * x);
}

void draw_glow_text(gui::Painter& painter, float x, float y, std::string_view text, fonts::Font font,
                    float letter_spacing, float alpha, float halo_unit, bool ink) {
  const Palette& pal = ink ? INK : LIGHT;
  const std::uint8_t t = byte_of(alpha * 255.0f);
  const gui::Rgba text_color = gui::premultiply(pal.text[0], pal.text[1], pal.text[2], t);
  const fonts::TextLayout layout = fonts::layout_text(font, text, letter_spacing);
  const gui::Vec2 corner{x - layout.size.x * 0.5f, y - layout.size.y * 0.5f};
  for (const GlowRing& ring : GLOW_RINGS) {
    // Ring alphas are counts out of 255, so the 0.6 ring at full alpha gives 14 per copy.
    const std::uint8_t c = byte_of(ring.alpha * alpha);
    const gui::Rgba halo = gui::premultiply(pal.halo[0], pal.halo[1], pal.halo[2], c);
    const float r = ring.radius * halo_unit;
    for (int j = 0; j < ring.copies; ++j) {
      // Copies are spaced evenly round a circle of radius r about the corner; 16 copies sit 22.5
      // degrees apart.
      const float theta = 2.0f * std::numbers::pi_v<float> * float(j) / float(ring.copies);
      fonts::draw_layout(painter, layout, {corner.x + r * std::cos(theta), corner.y + r * std::sin(theta)}, halo);
    }
  }
  // Drawn after every ring, so the sharp text lies over its halo.
  fonts::draw_layout(painter, layout, corner, text_color);
}

void draw_title_lines(gui::Painter& painter, gui::Rect window, float progress, int style, bool breathing_on) {
  if (breathing_on) return;
  const float a = title_alpha(progress);
  // At or below 0.003 the alpha byte truncates to 0, since 0.003 × 255 < 1, so nothing is drawn.
  if (a <= 0.003f) return;
  const bool ink = ink_style(style);
  const float h = window.height();
  const float cx = window.center().x;
  for (const TitleLine& line : TITLE_LINES) {
    draw_glow_text(painter, cx, window.min.y + line.center_y * h, line.text,
                   fonts::Font{fonts::Family::Thin, line.size * h}, line.letter_spacing * h, line.alpha * a,
                   line.halo_unit * h, ink);
  }
}

}  // namespace miravel
