/*
 * Turns each flying character and the frame's view into a paint description. The screen position
 * comes from a radius and angle divided by depth, the size is rounded to fixed steps, opacity
 * combines depth, edge and end fades, and colour follows the chosen scheme. flying_chars_visible
 * decides whether anything is drawn, flying_chars_paint_order sorts the items, and
 * flying_char_paint then gives each one's paint or nothing.
 */
#include "tunnel/flying_chars_draw.h"

#include <algorithm>
#include <cmath>

namespace miravel {

namespace {

constexpr float MIN_SIZE = 6.0f;
constexpr float MIN_QUANTISED_SIZE = 6.5f;
// A window lower than this shows no characters: under 12 px the size bounds
// (6 and H / 2) cross, and up to 13 px no character would fit the window.
constexpr float MIN_WINDOW_HEIGHT = 13.0f;
constexpr double HALF_PI = 1.5707963267948966;

// A channel value 0..255 from a float, truncated; NaN and negatives give 0.
std::uint8_t channel(float x) {
  // The negated test also gives 0 for NaN.
  if (!(x > 0.0f)) return 0;
  if (x >= 255.0f) return 255;
  return static_cast<std::uint8_t>(x);
}

float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

std::array<float, 3> char_colour(const FlyingChars& fc, const FlyingChar& item, const FlyingCharsView& view) {
  switch (fc.color) {
    case 0: return {255.0f, 214.0f, 140.0f};  // 金色
    case 1: return {235.0f, 242.0f, 255.0f};  // 白光
    case 2: {                                 // 七彩
      // Each channel is a clamped triangle wave over six hue sectors. For example, h = 0 gives red
      // 255 and green and blue 0.25 × 255 = 63.75.
      const float h = item.hue - std::floor(item.hue);
      auto c = [h](float o) {
        return 255.0f * (0.25f + 0.75f * clamp01(std::fabs(std::fmod(6.0f * h + o, 6.0f) - 3.0f) - 1.0f));
      };
      return {c(0.0f), c(4.0f), c(2.0f)};
    }
    default:  // 跟著風格
      return {view.warm[0] * 255.0f, view.warm[1] * 255.0f, view.warm[2] * 255.0f};
  }
}

}  // namespace

bool flying_chars_visible(const FlyingChars& fc, const FlyingCharsView& view) {
  return fc.enabled && view.end_fade > 0.0f && !fc.items.empty() && view.content.height() >= MIN_WINDOW_HEIGHT;
}

std::optional<FlyingCharPaint> flying_char_paint(const FlyingChars& fc, const FlyingChar& item,
                                                 const FlyingCharsView& view) {
  const float W = view.content.width();
  const float H = view.content.height();
  if (!(H >= MIN_WINDOW_HEIGHT) || !std::isfinite(W)) return std::nullopt;
  const float z = item.depth;
  if (!(z > 0.0f) || !std::isfinite(z)) return std::nullopt;
  const float R = 0.62f * std::max(W, H);

  double theta = item.angle;
  if (fc.path == 1) {
    const double sigma = view.spin_right ? 1.0 : -1.0;
    // On path 1 the angle turns more as the depth falls (log(9/z) is 0 at the far end) and drifts
    // slowly with tunnel time. Its sign follows the spin.
    theta += sigma * (1.9 * std::log(9.0 / static_cast<double>(z)) + 0.05 * view.tunnel_time);
  }
  const float rho = 0.55f * H * item.radius / z;
  const float s = std::clamp(0.075f * H * fc.size / z, MIN_SIZE, H / 2.0f);
  // Rounds the size to the nearest power of 1.12. For example, s = 10 gives log ratio 20.32, which
  // rounds to 20, and 1.12^20 ≈ 9.65.
  const float q = std::pow(1.12f, std::round(std::log(s) / std::log(1.12f)));
  if (!(q >= MIN_QUANTISED_SIZE) || !std::isfinite(q)) return std::nullopt;

  // a rises from 0 at depth 9 to 1 at 5.85. c0 fades characters out between depth 0.85 and 0.35.
  // c1 fades them once their screen radius passes 75% of R and removes them at R.
  const float a = std::min(std::max((9.0f - z) / 3.15f, 0.0f), 1.0f);
  const float c0 = clamp01(2.0f * (z - 0.35f));
  const float c1 = clamp01(4.0f * (rho / R - 0.75f));
  const float alpha = (1.0f - c1) * a * c0 * (fc.brightness * view.end_fade);
  // The negated test also rejects a NaN alpha.
  if (!(alpha >= 0.01f)) return std::nullopt;
  if (!std::isfinite(rho) || !std::isfinite(theta)) return std::nullopt;

  const std::array<float, 3> K = char_colour(fc, item, view);
  const float b = item.brightness;
  FlyingCharPaint p;
  const gui::Vec2 c = view.content.center();
  p.center = {c.x + rho * static_cast<float>(std::cos(theta)), c.y + rho * static_cast<float>(std::sin(theta))};
  p.size = q;
  p.turn = fc.orientation == 0 ? 0.0f : static_cast<float>(theta - HALF_PI);
  p.glow_offset = std::max(0.06f * q, 1.0f);
  // The glow is the colour times brightness, scaled by alpha and by 0.16. The main colour carries
  // alpha in its own channel.
  p.glow = gui::light(channel(std::min(K[0] * b * alpha * 0.16f, 255.0f)),
                      channel(std::min(K[1] * b * alpha * 0.16f, 255.0f)),
                      channel(std::min(K[2] * b * alpha * 0.16f, 255.0f)));
  p.color = gui::premultiply(channel(std::min(K[0] * b, 255.0f)), channel(std::min(K[1] * b, 255.0f)),
                             channel(std::min(K[2] * b, 255.0f)), channel(std::min(alpha, 1.0f) * 255.0f));
  p.raw_size = s;
  p.alpha = alpha;
  return p;
}

std::vector<const FlyingChar*> flying_chars_paint_order(const std::vector<FlyingChar>& items) {
  std::vector<const FlyingChar*> order;
  order.reserve(items.size());
  for (const FlyingChar& c : items)
    if (!std::isnan(c.depth)) order.push_back(&c);
  // Descending depth paints far characters first, so near ones cover them. NaN depths were left
  // out because they cannot be ordered.
  std::stable_sort(order.begin(), order.end(),
                   [](const FlyingChar* x, const FlyingChar* y) { return x->depth > y->depth; });
  return order;
}

}  // namespace miravel
