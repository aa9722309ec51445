#pragma once
// Where and how each flying character is painted: the pure geometry and
// colour rules, shared by the painter code and the tests.
#include <array>
#include <optional>
#include <vector>

#include "platform/gui_types.h"
#include "tunnel/flying_chars.h"

namespace miravel {

// What one frame knows that the characters' picture depends on.
struct FlyingCharsView {
  gui::Rect content;                             // the window's content rectangle, points
  float end_fade = 1.0f;                         // 1 before the journey's end, then down to 0
  double tunnel_time = 0.0;                      // turns the 漩飛 path
  bool spin_right = true;                        // 右旋
  std::array<float, 3> warm{1.0f, 0.78f, 0.5f};  // the channel's warm colour, 跟著風格
};

// One character as painted: a text of `size` points turned by `turn` radians
// (clockwise) about its centre at `center`, four additive glow copies
// `glow_offset` points to the left, right, above and below, then the
// character itself in `color` (premultiplied).
struct FlyingCharPaint {
  gui::Vec2 center;
  float size = 0.0f;
  float turn = 0.0f;
  float glow_offset = 0.0f;
  gui::Rgba glow;
  gui::Rgba color;
  // Before quantising and fading: for tests and measurements.
  float raw_size = 0.0f;
  float alpha = 0.0f;
};

// Whether the characters are drawn at all this frame (enabled, not faded
// out, a window tall enough for the smallest size).
bool flying_chars_visible(const FlyingChars& fc, const FlyingCharsView& view);

// The paint of one character, or nothing when it is too small or too faint.
std::optional<FlyingCharPaint> flying_char_paint(const FlyingChars& fc, const FlyingChar& item,
                                                 const FlyingCharsView& view);

// The items in painting order: farthest first, equal depths in list order;
// items whose depth is not a number are left out.
std::vector<const FlyingChar*> flying_chars_paint_order(const std::vector<FlyingChar>& items);

}  // namespace miravel
