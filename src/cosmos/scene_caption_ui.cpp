/*
 * Paints the rotation's scene name at the window's lower left, with a one-pixel dark shadow behind
 * it; both alphas are scaled by the caption strength.
 */
#include "cosmos/scene_caption.h"

#include <algorithm>

#include "cosmos/rotation.h"
#include "platform/ui/fonts.h"

namespace miravel {

namespace {

std::uint8_t alpha_byte(float v) {
  // NaN and negatives give 0; fractions are truncated, so 219.9 becomes 219.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

}  // namespace

void draw_scene_caption(const CosmosSettings& cosmos, gui::Painter& painter, gui::Rect window, bool cosmos_drawn) {
  if (!cosmos.enabled || !cosmos.names) return;
  const SceneCaption caption = scene_caption(cosmos);
  if (caption.k <= 0.01f || !cosmos_drawn) return;
  const float h = window.height();
  // Type size follows the window height: 720 px gives 18.72, and below about 538 px the 14 floor
  // holds.
  const fonts::Font font{fonts::Family::Thin, std::max(0.026f * h, 14.0f)};
  const std::string text = scene_caption_text(caption.scene);
  const gui::Vec2 size = fonts::measure_text(font, text);
  // Inset 4% of the height from the left edge and 5% above the bottom edge.
  const gui::Vec2 top_left{window.min.x + 0.04f * h, window.max.y - 0.05f * h - size.y};
  fonts::draw_text(painter, font, {top_left.x + 1.0f, top_left.y + 1.0f},
                   gui::premultiply(0, 0, 0, alpha_byte(160.0f * caption.k)), text);
  // The text colour premultiplied with its alpha, so the name fades in
  // instead of adding light from its first frame.
  fonts::draw_text(painter, font, top_left, gui::premultiply(230, 235, 250, alpha_byte(220.0f * caption.k)), text);
}

}  // namespace miravel
