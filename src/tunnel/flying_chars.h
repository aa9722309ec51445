#pragma once
// Common characters flying through the tunnel (扶乩飛字): the settings and
// the live characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace miravel {

// One character on its way.
struct FlyingChar {
  std::string text;         // one character
  float angle = 0.0f;       // direction from the picture centre, radians (y down)
  float radius = 0.0f;      // lateral distance, 0.18..0.93
  float depth = 0.0f;       // 9 at the core, 0.35 passing the viewer
  float speed = 0.0f;       // personal speed factor, 0.7..1.3
  float hue = 0.0f;         // personal hue and start stagger, 0..1
  float brightness = 0.0f;  // personal brightness factor, 0.75..1
};

struct FlyingChars {
  std::vector<FlyingChar> items;   // live, oldest first; never saved
  std::vector<std::string> pool;   // characters to draw from, built on first use
  std::uint64_t orientation = 0;   // FLY_ORIENTATION_NAMES
  std::uint64_t direction = 0;     // FLY_DIRECTION_NAMES
  std::uint64_t path = 0;          // FLY_PATH_NAMES
  std::uint64_t color = 0;         // FLY_COLOR_NAMES
  std::uint64_t rng_state = 11;    // xorshift64 state, seeded from the clock by the reader
  float count = 24.0f;             // wanted number of characters, 3..120
  float speed = 1.0f;              // 0.1..5
  float size = 1.0f;               // 0.3..3
  float brightness = 0.85f;        // 0..1
  bool enabled = false;

  // Appends one character: at a random depth when initial, else at the far
  // end (遠→近) or the near end (近→遠). Builds the pool on first use.
  void spawn(bool initial);
  // One simulation step of dt seconds at the tunnel's flow speed.
  void update(float dt, float flow);
};

// The embedded list of common characters the pool is built from.
extern const std::string_view COMMON_CHARS;

// The distinct characters of U+4E00..U+9FFF in `text`, in order of first
// appearance; lines whose first visible character is "#" are skipped.
std::vector<std::string> build_char_pool(std::string_view text);

// FlyingChars::spawn with the pool built from `pool_text` when it is empty.
void spawn_flying_char(FlyingChars& fc, bool initial, std::string_view pool_text);

// The number of characters update() keeps: round(count) within 3..120.
int flying_char_target(float count);

}  // namespace miravel
