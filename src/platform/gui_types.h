// Plain data shared between the window runner and the program's logic.
// This header includes no toolkit, window or GL header, so core code
// (timelines, key handling, panel rules) can use and test these types.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace miravel::gui {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend constexpr bool operator==(Vec2, Vec2) = default;
};

// An axis-aligned rectangle in points (min inclusive, max exclusive for
// pixels, but contains() counts both bounds as inside).
struct Rect {
  Vec2 min;
  Vec2 max;
  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  constexpr bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  constexpr Rect expanded(float d) const { return {{min.x - d, min.y - d}, {max.x + d, max.y + d}}; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// A colour as PREMULTIPLIED RGBA bytes: the value drawn is
//   result = colour + destination * (1 - a / 255).
// An opaque colour has a = 255; a colour with a = 0 and non-zero r, g, b is
// additive light: it brightens what lies below without covering it.
// The painter draws these exactly as meant; no caller converts by hand.
struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  friend constexpr bool operator==(Rgba, Rgba) = default;
};

inline constexpr Rgba TRANSPARENT{0, 0, 0, 0};
inline constexpr Rgba WHITE{255, 255, 255, 255};
inline constexpr Rgba BLACK{0, 0, 0, 255};

// Premultiplied form of an unmultiplied colour (r, g, b) at alpha a:
// each channel becomes round(channel * a / 255).
constexpr Rgba premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  auto m = [a](std::uint8_t c) { return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 127u) / 255u); };
  return {m(r), m(g), m(b), a};
}

// Opaque colour from unmultiplied bytes.
constexpr Rgba rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }

// Additive light: alpha 0, the given channels are added to what lies below.
constexpr Rgba light(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 0}; }

// Straight (unmultiplied) RGBA, rows top to bottom.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// Logical keys. Letters and digits are by the character they type on the
// user's layout; the runner maps the window system's key codes onto these.
enum class Key : std::uint8_t {
  Space,
  Escape,
  Enter,
  Tab,
  Backspace,
  Delete,
  Insert,
  Home,
  End,
  PageUp,
  PageDown,
  Up,
  Down,
  Left,
  Right,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  Count
};
inline constexpr std::size_t KEY_COUNT = static_cast<std::size_t>(Key::Count);

// Pointer buttons: primary, secondary, middle, extra 1, extra 2.
inline constexpr std::size_t POINTER_BUTTONS = 5;

// What the window reported for one frame. Filled by the runner before the
// App's update; tests of core logic may fill one by hand.
struct FrameInput {
  double now = 0.0;                 // input clock: seconds since the runner started
  float dt = 0.0f;                  // interval since the previous frame, seconds
  Vec2 pointer_delta;               // pointer movement this frame, points
  std::optional<Vec2> pointer_pos;  // none when the pointer is outside the window
  bool pointer_pressed = false;     // at least one button-press event this frame
  std::array<bool, POINTER_BUTTONS> buttons_held{};
  // Presses per key in this frame, auto-repeats included, saturating at 255.
  std::array<std::uint8_t, KEY_COUNT> key_presses{};
  bool fullscreen = false;  // the window's fullscreen state at the frame's start
  Rect content_rect;        // the window's content, points; min is (0, 0)
  float pixels_per_point = 1.0f;

  bool pointer_moved() const { return pointer_delta.x != 0.0f || pointer_delta.y != 0.0f; }
  bool key_pressed(Key k) const { return key_presses[static_cast<std::size_t>(k)] != 0; }
  bool any_button_held() const {
    for (bool b : buttons_held)
      if (b) return true;
    return false;
  }
};

}  // namespace miravel::gui
