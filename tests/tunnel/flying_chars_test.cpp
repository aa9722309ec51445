/*
 * Tests the flying characters' logic without GL: the embedded character list and how it is parsed,
 * the order of spawn's random draws, how update limits the count, moves depths, removes and adds
 * items, and repeats itself from a seed, and the paint rules for size, visibility, colour,
 * placement, turn and drawing order. item_at and enabled_chars supply fixed items and a seeded
 * list so the expected values are exact.
 */
#include "tunnel/flying_chars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "settings/scenes.h"
#include "tunnel/flying_chars_draw.h"

namespace miravel {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Radius 0.5 and brightness 1 are fixed, so only depth and speed vary unless a test sets the
// others.
FlyingChar item_at(float depth, float speed = 1.0f) {
  FlyingChar c;
  c.text = "光";
  c.depth = depth;
  c.speed = speed;
  c.radius = 0.5f;
  c.brightness = 1.0f;
  return c;
}

FlyingChars enabled_chars(std::uint64_t direction = 0) {
  FlyingChars fc;
  fc.enabled = true;
  fc.direction = direction;
  // A fixed generator state makes every spawn sequence in these tests repeatable.
  fc.rng_state = 0x4538453D7ull;
  return fc;
}

// ---- the pool and its embedded list --------------------------------------------

TEST(CommonChars, EmbeddedListHoldsTheWholePool) {
  // 1194 characters of three bytes take 3582 bytes, which leaves 468 bytes for the three comment
  // lines and the 28 line feeds.
  EXPECT_EQ(COMMON_CHARS.size(), 4050u);
  std::vector<std::string_view> lines;
  // Splits on line feeds, and fails if the last line has none.
  for (std::size_t at = 0; at < COMMON_CHARS.size();) {
    const std::size_t end = COMMON_CHARS.find('\n', at);
    ASSERT_NE(end, std::string_view::npos) << "every line ends with a line feed";
    lines.push_back(COMMON_CHARS.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 28u);
  // Only the first three lines are comments; every later line holds characters.
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].starts_with("#"), i < 3) << "line " << i;
  const std::vector<std::string> pool = build_char_pool(COMMON_CHARS);
  ASSERT_EQ(pool.size(), 1194u);
  std::string head, tail;
  // The first and last five pool characters pin down the order in which the pool is built.
  for (int i = 0; i < 5; ++i) head += pool[std::size_t(i)], tail += pool[pool.size() - 5 + std::size_t(i)];
  EXPECT_EQ(head, "的一是不了");
  EXPECT_EQ(tail, "壇祠殿閣庵");
  // Nothing but the pool's characters on the character lines.
  std::size_t bytes = 0;
  for (std::size_t i = 3; i < lines.size(); ++i) bytes += lines[i].size();
  // Three bytes per character and nothing else confirms there are no spaces or separators on the
  // character lines.
  EXPECT_EQ(bytes, 1194u * 3u);
}

TEST(CommonChars, PoolSkipsCommentsRepeatsAndWhatIsNotACharacter) {
  // Covers a comment ending in CRLF, a comment after spaces, a tab and an ideographic space, a
  // comment after a byte order mark, a repeated 的, ASCII letters and digits, a full-width comma, a
  // # in the middle of a line, a 0xFF byte and a cut-off sequence; only the six characters below
  // survive.
  const std::string text =
      "# 註解的字不算\r\n"
      " \t　# 前面有空白也是註解\n"
      "\xEF\xBB\xBF# 開頭的位元組順序記號也一樣\n"
      "的的a1，一\r\n"
      "是#不是註解\xFF\n"
      "\xE4\xB8";  // a cut-off character at the end
  std::vector<std::string> want = {"的", "一", "是", "不", "註", "解"};
  EXPECT_EQ(build_char_pool(text), want);
  // Comment and blank lines alone give an empty pool.
  EXPECT_TRUE(build_char_pool("# 只有註解\n\n").empty());
}

// ---- spawn ------------------------------------------------------------------------------

TEST(FlyingChars, SpawnTakesItsDrawsInOrder) {
  FlyingChars fc = enabled_chars();
  std::uint64_t s = fc.rng_state;
  float u[7];
  // Replays the seven draws spawn takes, in the order text, depth, angle, radius, speed, hue and
  // brightness.
  for (float& x : u) x = unit_from_state(xorshift64_step(s));
  fc.spawn(true);
  ASSERT_EQ(fc.items.size(), 1u);
  // The pool is built the first time it is needed, not when the list is made.
  EXPECT_EQ(fc.pool.size(), 1194u);  // built on first use
  // After spawn the state has advanced by exactly those seven draws.
  EXPECT_EQ(fc.rng_state, s);
  const FlyingChar& c = fc.items[0];
  EXPECT_EQ(c.text, fc.pool[std::size_t(std::floor(1194.0f * u[0]))]);
  // An initial spawn places the character anywhere from the near end 0.35 to the far end 9.0.
  EXPECT_EQ(c.depth, 0.35f + 8.65f * u[1]);
  EXPECT_EQ(c.angle, 6.2831855f * u[2]);
  // The square root makes radii near the outer edge more likely than radii near the centre.
  EXPECT_EQ(c.radius, 0.18f + 0.75f * std::sqrt(u[3]));
  EXPECT_EQ(c.speed, 0.7f + 0.6f * u[4]);
  EXPECT_EQ(c.hue, u[5]);
  EXPECT_EQ(c.brightness, 0.75f + 0.25f * u[6]);

  // Not initial: the far end for 遠→近, the near end for any other direction.
  for (auto [direction, depth] : {std::pair{0ull, 9.0f}, {1ull, 0.35f}, {7ull, 0.35f}}) {
    FlyingChars f = enabled_chars(direction);
    f.spawn(false);
    EXPECT_EQ(f.items[0].depth, depth) << direction;
  }

  // An empty pool gives 靈 without a draw for the text.
  FlyingChars empty = enabled_chars();
  std::uint64_t e = empty.rng_state;
  // With an empty pool the text draw is skipped but the other six are still taken.
  for (int i = 0; i < 6; ++i) xorshift64_step(e);
  spawn_flying_char(empty, true, "# 沒有字\n");
  EXPECT_EQ(empty.items[0].text, "靈");
  EXPECT_EQ(empty.rng_state, e);
}

// ---- update ----------------------------------------------------------------------------

TEST(FlyingChars, CountIsRoundedIntoItsLimits) {
  // The count rounds to nearest (24.5 gives 25, 24.49 gives 24) and is clamped to 3..120; negative
  // and NaN counts give 3, infinity gives 120.
  const std::pair<float, int> rows[] = {{2.4f, 3},  {130.0f, 120}, {24.5f, 25},    {24.49f, 24},
                                        {-5.0f, 3}, {NaN, 3},      {INFINITY, 120}};
  for (auto [count, n] : rows) {
    EXPECT_EQ(flying_char_target(count), n) << count;
    FlyingChars fc = enabled_chars();
    fc.count = count;
    // An empty list is filled to its target in a single update.
    fc.update(1.0f / 30.0f, 0.0f);  // no motion: nothing leaves
    EXPECT_EQ(fc.items.size(), std::size_t(n)) << count;
  }
}

TEST(FlyingChars, DepthMovesWithFlowAndSpeedAtMostHalfAFrame) {
  struct Row {
    const char* label;
    std::uint64_t direction;
    float flow, speed, dt;
    float factor[3];  // per item of speed 0.7, 1.0, 1.3
  };
  // Per-frame step k = flow·(0.32·speed)·dt with flow and speed 1 and 30 frames a second, about
  // 0.010667; direction 0 multiplies depth by 1 − item speed·k, direction 1 by 1 + item speed·k.
  const float k = 1.0f * (0.32f * 1.0f) * (1.0f / 30.0f);
  const Row rows[] = {
      {"flow 0 freezes", 0, 0.0f, 1.0f, 0.1f, {1, 1, 1}},
      {"negative flow freezes", 1, -2.0f, 1.0f, 0.1f, {1, 1, 1}},
      {"NaN flow freezes", 0, NaN, 1.0f, 0.1f, {1, 1, 1}},
      {"NaN speed freezes", 0, 1.0f, NaN, 0.1f, {1, 1, 1}},
      {"toward the viewer", 0, 1.0f, 1.0f, 1.0f / 30.0f, {1 - 0.7f * k, 1 - 1.0f * k, 1 - 1.3f * k}},
      {"toward the core", 1, 1.0f, 1.0f, 1.0f / 30.0f, {1 + 0.7f * k, 1 + 1.0f * k, 1 + 1.3f * k}},
      {"capped toward the viewer", 0, 5.0f, 5.0f, 0.1f, {0.5f, 0.5f, 0.5f}},
      {"capped toward the core", 1, 5.0f, 5.0f, 0.1f, {1.5f, 1.5f, 1.5f}},
  };
  for (const Row& r : rows) {
    FlyingChars fc = enabled_chars(r.direction);
    fc.speed = r.speed;
    fc.count = 3;
    // Depth 4 lies well inside 0.35..9, so no item leaves during the step.
    fc.items = {item_at(4.0f, 0.7f), item_at(4.0f, 1.0f), item_at(4.0f, 1.3f)};
    fc.update(r.dt, r.flow);
    ASSERT_EQ(fc.items.size(), 3u) << r.label;
    for (int i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(fc.items[std::size_t(i)].depth, 4.0f * r.factor[i]) << r.label << " " << i;
  }
}

TEST(FlyingChars, CharactersLeaveAtTheirEndAndNewOnesStartStaggered) {
  struct Row {
    std::uint64_t direction;
    float leaving, staying;  // depths before a step of m = 0.1 (speed 1)
    float new_lo, new_hi;
  };
  // flow·0.32·speed·dt = 0.1 with flow 1, speed 1, dt 0.3125: floor(30·dt) + 1 = 10 may join.
  const Row rows[] = {{0, 0.3885f, 0.39f, 7.92f, 9.0f}, {1, 8.19f, 8.18f, 0.35f, 0.56f}};
  for (const Row& r : rows) {
    FlyingChars fc = enabled_chars(r.direction);
    fc.count = 10;
    fc.items = {item_at(r.leaving), item_at(r.staying)};
    fc.update(0.3125f, 1.0f);
    ASSERT_EQ(fc.items.size(), 10u) << r.direction;
    // The survivor moves to index 0; the remaining items keep their order when one leaves.
    EXPECT_FLOAT_EQ(fc.items[0].depth, r.staying * (r.direction == 0 ? 0.9f : 1.1f)) << r.direction;
    for (std::size_t i = 1; i < fc.items.size(); ++i) {
      EXPECT_GE(fc.items[i].depth, r.new_lo) << r.direction;
      EXPECT_LE(fc.items[i].depth, r.new_hi) << r.direction;
    }
  }
}

TEST(FlyingChars, CountChangesTrimTheOldestTwoAndAddAFewPerFrame) {
  FlyingChars fc = enabled_chars();
  fc.count = 40;
  // The first update fills the empty list to all 40 at once.
  fc.update(0.1f, 0.0f);
  ASSERT_EQ(fc.items.size(), 40u);
  const float third_depth = fc.items[2].depth;
  fc.count = 10;
  fc.update(0.1f, 0.0f);
  // Lowering the count removes at most two items per update, taken from the front: the former
  // third item is now first.
  ASSERT_EQ(fc.items.size(), 38u);
  EXPECT_EQ(fc.items[0].depth, third_depth);
  // 38 items lose two per update and reach 10 after 14 updates, then stay there.
  for (int i = 0; i < 20; ++i) fc.update(0.1f, 0.0f);
  EXPECT_EQ(fc.items.size(), 10u);
  fc.count = 40;
  fc.update(0.1f, 0.0f);
  EXPECT_EQ(fc.items.size(), 14u);  // floor(30 · 0.1) + 1
  fc.update(1.0f / 60.0f, 0.0f);
  // At 1/60 s, floor(30·dt) + 1 = floor(0.5) + 1 = 1 character joins.
  EXPECT_EQ(fc.items.size(), 15u);
}

TEST(FlyingChars, OffEmptiesTheListOnRefillsIt) {
  FlyingChars fc = enabled_chars();
  fc.update(0.1f, 1.0f);
  EXPECT_EQ(fc.items.size(), 24u);
  fc.enabled = false;
  fc.update(0.1f, 1.0f);
  // Turning the characters off empties the list but keeps the pool that was already built.
  EXPECT_TRUE(fc.items.empty());
  EXPECT_EQ(fc.pool.size(), 1194u);
  fc.enabled = true;
  fc.update(0.1f, 1.0f);
  // Turned back on, the empty list refills in one update, as on the first update.
  EXPECT_EQ(fc.items.size(), 24u);
}

TEST(FlyingChars, SameStartSameCharactersInTheSamePlaces) {
  auto warm_up = [](std::uint64_t state) {
    FlyingChars fc = enabled_chars(1);
    fc.path = 1;
    fc.count = 40;
    fc.rng_state = state;
    for (int i = 0; i < 180; ++i) fc.update(1.0f / 30.0f, 1.0f);
    return fc;
  };
  const FlyingChars a = warm_up(0x4538453D7ull), b = warm_up(0x4538453D7ull), c = warm_up(12345);
  ASSERT_EQ(a.items.size(), 40u);
  ASSERT_EQ(b.items.size(), a.items.size());
  int same_text_c = 0;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    EXPECT_EQ(a.items[i].text, b.items[i].text);
    EXPECT_EQ(a.items[i].depth, b.items[i].depth);
    EXPECT_EQ(a.items[i].angle, b.items[i].angle);
    same_text_c += a.items[i].text == c.items[i].text;
  }
  // A different seed puts the same character in the same slot fewer than 5 times out of 40.
  EXPECT_LT(same_text_c, 5);
}

// ---- drawing rules ----------------------------------------------------------------------

FlyingCharsView view_of(float w, float h) {
  // The content rectangle starts at the origin, so its centre is (w/2, h/2).
  FlyingCharsView v;
  v.content = {{0, 0}, {w, h}};
  return v;
}

TEST(FlyingCharsPaint, SizeAndVisibilityFollowTheDepth) {
  struct Row {
    const char* label;
    float height, size, depth;
    bool drawn;
    float raw_size, size_drawn;
  };
  // Cases by threshold: characters are not drawn at the core (depth 9) or at the near end (depth
  // 0.35), nor when smaller than 6.5 px, nor in windows under 13 px tall; NaN depth or size also
  // hides them.
  const Row rows[] = {
      {"depth 1 in 768 px", 768, 1, 1.0f, true, 57.6f, 59.135574f},  // 1.12^36
      {"at the core a = 0", 768, 1, 9.0f, false, 0, 0},
      {"passing the viewer c0 = 0", 768, 1, 0.35f, false, 0, 0},
      {"below 6.5 px", 768, 0.3f, 8.0f, false, 0, 0},
      {"13 px window", 13, 3, 0.4f, true, 6.5f, 6.866040f},  // 1.12^17
      {"12.9 px window", 12.9f, 3, 0.4f, false, 0, 0},
      {"NaN depth", 768, 1, NaN, false, 0, 0},
      {"NaN size", 768, NaN, 1.0f, false, 0, 0},
  };
  for (const Row& r : rows) {
    FlyingChars fc = enabled_chars();
    fc.size = r.size;
    fc.items = {item_at(r.depth)};
    fc.items[0].radius = 0.18f;
    // Width is 1.6 times the height, so only the height changes between rows.
    const FlyingCharsView v = view_of(1.6f * r.height, r.height);
    const auto p = flying_char_paint(fc, fc.items[0], v);
    EXPECT_EQ(p.has_value(), r.drawn) << r.label;
    // Windows under 13 px tall hide all characters, not just this one.
    if (r.height < 13.0f) {
      EXPECT_FALSE(flying_chars_visible(fc, v)) << r.label;
    }
    if (!p) continue;
    EXPECT_FLOAT_EQ(p->raw_size, r.raw_size) << r.label;
    EXPECT_NEAR(p->size, r.size_drawn, 1e-4) << r.label;
  }
  // Fade-in at the far end over 3.15 depth units.
  FlyingChars fc = enabled_chars();
  fc.brightness = 1.0f;
  // Halfway through the 3.15-unit fade-in band at the far end, alpha is 0.5.
  const FlyingChar far = item_at(9.0f - 3.15f / 2.0f);
  EXPECT_NEAR(flying_char_paint(fc, far, view_of(1376, 768))->alpha, 0.5f, 1e-5);
}

TEST(FlyingCharsPaint, ColourTurnAndPlace) {
  FlyingChars fc = enabled_chars();
  fc.brightness = 1.0f;
  FlyingCharsView v = view_of(1000, 600);
  v.warm = {1.0f, 0.8f, 0.6f};
  FlyingChar c = item_at(2.0f);
  c.angle = 0.5f;
  c.radius = 0.4f;
  c.hue = 1.0f;  // 七彩 uses its fraction: red
  c.brightness = 0.8f;
  struct Row {
    std::uint64_t color;
    gui::Rgba unmultiplied;
  };
  // Brightness 0.8 makes the largest channel 204 (255·0.8) in every colour mode; colour numbers
  // above 3 behave like 3.
  const Row colours[] = {{0, {204, 171, 112, 255}},
                         {1, {188, 193, 204, 255}},
                         {2, {204, 51, 51, 255}},
                         {3, {204, 163, 122, 255}},
                         {9, {204, 163, 122, 255}}};
  for (const Row& r : colours) {
    fc.color = r.color;
    const auto p = flying_char_paint(fc, c, v);
    ASSERT_TRUE(p) << r.color;
    EXPECT_EQ(p->alpha, 1.0f) << r.color;
    EXPECT_EQ(p->color, r.unmultiplied) << r.color;
    // The glow is the drawn colour scaled to 16%, each channel truncated to a byte.
    EXPECT_EQ(p->glow, gui::light(std::uint8_t(r.unmultiplied.r * 0.16f), std::uint8_t(r.unmultiplied.g * 0.16f),
                                  std::uint8_t(r.unmultiplied.b * 0.16f)))
        << r.color;
  }
  // Straight path, upright: at ρ = 0.55 H radius / z from the centre.
  fc.color = 0;
  auto p = flying_char_paint(fc, c, v);
  // ρ = 0.55·600·0.4/2 = 66 px from the centre (500, 300), along the character's angle.
  const float rho = 0.55f * 600 * 0.4f / 2.0f;
  EXPECT_NEAR(p->center.x, 500 + rho * std::cos(0.5f), 1e-3);
  EXPECT_NEAR(p->center.y, 300 + rho * std::sin(0.5f), 1e-3);
  EXPECT_EQ(p->turn, 0.0f);
  // The glow sits 6% of the drawn size away from the character.
  EXPECT_NEAR(p->glow_offset, 0.06f * p->size, 1e-6);
  // 放射: the top of the character faces the centre.
  fc.orientation = 1;
  // In radial orientation the turn is angle − π/2, so the top of the character points toward the
  // centre.
  EXPECT_NEAR(flying_char_paint(fc, c, v)->turn, 0.5f - std::numbers::pi_v<float> / 2, 1e-6);
  // 漩飛 turns with depth and tunnel time, the way the tunnel spins.
  fc.orientation = 0;
  fc.path = 1;
  v.tunnel_time = 10.0;
  // At depth 2 and tunnel time 10: 1.9·ln 4.5 + 0.5 ≈ 3.358 rad, added to the angle for a right
  // spin and subtracted for a left one.
  const double swirl = 1.9 * std::log(9.0 / 2.0) + 0.05 * 10.0;
  for (bool right : {true, false}) {
    v.spin_right = right;
    const double theta = 0.5 + (right ? swirl : -swirl);
    p = flying_char_paint(fc, c, v);
    EXPECT_NEAR(p->center.x, 500 + rho * std::cos(theta), 1e-3) << right;
    EXPECT_NEAR(p->center.y, 300 + rho * std::sin(theta), 1e-3) << right;
  }
  // After the journey's end the characters fade; at 0 nothing is drawn.
  v.end_fade = 0.5f;
  // end_fade scales alpha directly: 0.5 halves an otherwise opaque character.
  EXPECT_NEAR(flying_char_paint(fc, c, v)->alpha, 0.5f, 1e-6);
  fc.items = {c};
  EXPECT_TRUE(flying_chars_visible(fc, v));
  v.end_fade = 0.0f;
  EXPECT_FALSE(flying_chars_visible(fc, v));
}

TEST(FlyingCharsPaint, FarthestFirstStableAndWithoutNaN) {
  // The NaN-depth item is dropped; the two items at depth 2 keep their list order, farthest first.
  std::vector<FlyingChar> items = {item_at(2), item_at(5), item_at(NaN), item_at(2), item_at(8)};
  const auto order = flying_chars_paint_order(items);
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], &items[4]);
  EXPECT_EQ(order[1], &items[1]);
  EXPECT_EQ(order[2], &items[0]);
  EXPECT_EQ(order[3], &items[3]);
}

}  // namespace
}  // namespace miravel
