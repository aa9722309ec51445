/*
 * Keeps a population of characters moving in depth through the tunnel. The pool of candidate
 * characters is built from text the first time a spawn finds it empty. Each spawn draws its text,
 * depth, angle, radius, speed, hue and brightness from the one xorshift state rng_state, so the
 * order of spawns decides the values. update scales every depth by the flow, removes characters
 * past the near or far limit, and spawns new ones at the entry end to move the count toward the
 * target.
 */
#include "tunnel/flying_chars.h"

#include "platform/utf8.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>

#include "embedded/common_chars.txt.h"
#include "settings/scenes.h"

namespace miravel {

const std::string_view COMMON_CHARS = EMBED_common_chars_txt;

namespace {

constexpr char32_t POOL_FIRST = 0x4E00;
constexpr char32_t POOL_LAST = 0x9FFF;
constexpr float NEAR_DEPTH = 0.35f;
constexpr float FAR_DEPTH = 9.0f;
constexpr float TWO_PI = 6.2831855f;

// Float to unsigned integer as a saturating cast: NaN and negatives give 0.
std::uint64_t saturating_u64(float x) {
  // The negated test also sends NaN to 0. The bounds keep the cast from going out of range.
  if (!(x > 0.0f)) return 0;
  if (x >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

// Float to signed integer, saturating; NaN gives 0.
std::int64_t saturating_i64(float x) {
  if (std::isnan(x)) return 0;
  if (x <= -9223372036854775808.0f) return std::numeric_limits<std::int64_t>::min();
  if (x >= 9223372036854775808.0f) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(x);
}

// White space before a comment's "#": ASCII blanks, the no-break and
// ideographic spaces, and a byte-order mark left by an editor.
bool is_blank(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x3000 || c == 0xFEFF; }

float next_unit(std::uint64_t& state) { return unit_from_state(xorshift64_step(state)); }

}  // namespace

std::vector<std::string> build_char_pool(std::string_view text) {
  std::vector<std::string> pool;
  // One bit per code point of the range marks a character already taken, so only its first
  // appearance enters the pool.
  std::bitset<POOL_LAST - POOL_FIRST + 1> seen;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t i = 0;
    bool comment = false;
    // Blanks are skipped, and the first other code point decides whether the line is a comment. A
    // line of only blanks leaves i at its end and adds nothing.
    while (i < line.size()) {
      std::size_t at = i;
      const char32_t c = utf8::next_codepoint(line, at);
      if (!is_blank(c)) {
        comment = c == '#';
        break;
      }
      i = at;
    }
    if (comment) continue;
    while (i < line.size()) {
      const std::size_t from = i;
      const char32_t c = utf8::next_codepoint(line, i);
      // i has already moved past the skipped code point, so the loop goes on with the next one.
      if (c < POOL_FIRST || c > POOL_LAST || seen.test(c - POOL_FIRST)) continue;
      seen.set(c - POOL_FIRST);
      // Stores the character's own UTF-8 bytes, from where decoding started to where it stopped.
      pool.emplace_back(line.substr(from, i - from));
    }
  }
  return pool;
}

void spawn_flying_char(FlyingChars& fc, bool initial, std::string_view pool_text) {
  if (fc.pool.empty()) fc.pool = build_char_pool(pool_text);
  FlyingChar item;
  if (fc.pool.empty()) {
    item.text = "靈";
  } else {
    const std::uint64_t n = fc.pool.size();
    const float u = next_unit(fc.rng_state);
    // n*u is below n, but if float rounding of a large n makes it reach n, the modulo still keeps
    // the index below n.
    item.text = fc.pool[static_cast<std::size_t>(saturating_u64(static_cast<float>(n) * u) % n)];
  }
  if (initial) {
    // Initial characters spread over 0.35..9.0 so the first frame fills the tunnel. Later ones
    // enter at the far end when moving toward the viewer (direction 0), and at the near end
    // otherwise.
    item.depth = NEAR_DEPTH + 8.65f * next_unit(fc.rng_state);
  } else {
    item.depth = fc.direction == 0 ? FAR_DEPTH : NEAR_DEPTH;
  }
  item.angle = TWO_PI * next_unit(fc.rng_state);
  // The square root makes larger radii more common within 0.18..0.93.
  item.radius = 0.18f + 0.75f * std::sqrt(next_unit(fc.rng_state));
  item.speed = 0.7f + 0.6f * next_unit(fc.rng_state);
  item.hue = next_unit(fc.rng_state);
  item.brightness = 0.75f + 0.25f * next_unit(fc.rng_state);
  fc.items.push_back(std::move(item));
}

void FlyingChars::spawn(bool initial) { spawn_flying_char(*this, initial, COMMON_CHARS); }

int flying_char_target(float count) {
  // std::round rounds half away from zero; NaN counts as 0, so the minimum.
  return static_cast<int>(std::clamp<std::int64_t>(saturating_i64(std::round(count)), 3, 120));
}

void FlyingChars::update(float dt, float flow) {
  if (!enabled) {
    items.clear();
    return;
  }
  const int n = flying_char_target(count);
  if (items.empty())
    for (int i = 0; i < n; ++i) spawn(true);

  const bool toward_viewer = direction == 0;
  // Negative or NaN flow moves nothing.
  float k = (std::isnan(flow) ? 0.0f : std::max(flow, 0.0f)) * (0.32f * speed) * dt;
  // A broken speed or time step must not turn every depth into NaN.
  if (std::isnan(k)) k = 0.0f;
  for (FlyingChar& c : items) {
    // The step is capped at half the depth, so one long frame cannot flip or zero a depth. For
    // example, depth 2 with m = 0.1 becomes 1.8 toward the viewer.
    const float m = std::min(c.speed * k, 0.5f);
    c.depth = toward_viewer ? c.depth * (1.0f - m) : c.depth * (1.0f + m);
  }

  // The negated tests also remove any character whose depth is NaN.
  std::erase_if(items, [toward_viewer](const FlyingChar& c) {
    return toward_viewer ? !(c.depth > NEAR_DEPTH) : !(c.depth < FAR_DEPTH);
  });

  const std::int64_t room = std::max<std::int64_t>(n - static_cast<std::int64_t>(items.size()), 0);
  const std::int64_t per_frame = saturating_i64(std::floor(30.0f * dt));
  // While characters are missing, at least one is added per frame, and never more than are
  // missing. For example, dt = 0.1 and room 10 give min(3, 10) + 1 = 4; room 0 gives 0.
  const std::int64_t add = std::min(std::min(per_frame, room) + 1, room);
  const float f = toward_viewer ? -0.12f : 0.6f;
  for (std::int64_t i = 0; i < add; ++i) {
    spawn(false);
    FlyingChar& c = items.back();
    const float x = 7.3f * c.hue;
    // Staggers the new character's entry by the fraction of 7.3 × hue. For example, hue 0.5 gives
    // fraction 0.65, so toward the viewer the depth is 9 × (1 − 0.078) = 8.298.
    c.depth = c.depth * (1.0f + (x - std::floor(x)) * f);
  }

  // After the count is lowered, at most two surplus characters, the oldest first, go in each
  // frame.
  if (items.size() > static_cast<std::size_t>(n)) {
    const std::size_t drop = std::min<std::size_t>(items.size() - static_cast<std::size_t>(n), 2);
    items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(drop));
  }
}

}  // namespace miravel
