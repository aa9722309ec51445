// The per-frame values of scenes 19 (meteors) and 23 (the field), worked out
// on the CPU from the scene's hash table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "cosmos/cosmos_draw.h"

namespace miravel {
namespace {

// Returns the four floats of texel (x, y), in a table COSMOS_HASH_COLUMNS texels wide with four
// floats per texel; texel (3, 0) starts at float 12.
float* texel(CosmosSceneHashes& h, int x, int y) {
  return &h.values[static_cast<std::size_t>(4 * (y * COSMOS_HASH_COLUMNS + x))];
}

TEST(CosmosSceneValues, MeteorsFlyForTheFirst22PercentOfTheirPeriod) {
  CosmosSceneHashes h;
  // Meteor 0: period 3 + 5 × 0.2 = 4 s, phase offset 0, start (0.15 asp, 0.27).
  float* m = texel(h, 0, 0);
  m[0] = 0.2f, m[1] = 0.0f, m[2] = 0.5f, m[3] = 0.5f;
  texel(h, 0, 1)[0] = 1.0f;  // the warm colour
  const float asp = 16.0f / 9.0f;
  for (const float st : {0.44f, 2.0f}) {  // ph 0.11 (flying, t = 0.5) and 0.5 (not)
    const CosmosMeteorUniforms u = cosmos_meteor_uniforms(h, st, asp);
    // Both times use the same formula for t, so the expected position and length keep growing past
    // the 22 % mark. For st 2.0, t is 0.5 / 0.22, about 2.27; only the flare in look[3] drops to
    // zero there.
    const float t = (st / 4.0f) / 0.22f;
    const float sx = 0.15f * asp, sy = 0.27f;
    // The unit direction (dx, dy) / d runs from the point (-0.65·asp, 0.75) through the start. The
    // meteor moves 0.45·t along it, and u.path[2] holds its x part.
    const float dx = sx + 0.65f * asp, dy = sy - 0.75f, d = std::sqrt(dx * dx + dy * dy);
    EXPECT_NEAR(u.path[0], sx + 0.45f * t * dx / d, 1e-6f) << st;
    EXPECT_NEAR(u.path[1], sy + 0.45f * t * dy / d, 1e-6f) << st;
    EXPECT_NEAR(u.path[2], dx / d, 1e-6f);
    EXPECT_NEAR(u.length[0], 0.12f + 0.22f * t, 1e-6f);
    EXPECT_NEAR(u.look[0], 2.5f, 1e-6f);
    EXPECT_NEAR(u.look[2], 2.5f * 0.7f, 1e-6f);
    // The flare is sin(π·t) while flying: at t = 0.5 it peaks at 1.
    EXPECT_NEAR(u.look[3], st < 1.0f ? std::sin(3.14159265f * t) : 0.0f, 1e-6f) << st;
  }
}

TEST(CosmosSceneValues, TheFieldsGalaxiesSitAroundItsCentre) {
  CosmosSceneHashes h;
  texel(h, 0, 1)[1] = 0.7f;  // s = +1
  // Galaxy 3 sits at column 3 of row 0, so its values land in field[12..15] and its turn in
  // turn[6..7].
  float* g = texel(h, 3, 0);
  g[0] = 1.0f, g[1] = 0.0f, g[2] = 0.5f, g[3] = 1.0f;
  const CosmosFieldUniforms u = cosmos_field_uniforms(h, 2.0f, 2.0f);
  // The x is the centre's x, which s mirrors between 0.44 and -0.44, plus the galaxy's own offset
  // 0.45. The y is -0.02 plus -0.3.
  EXPECT_NEAR(u.field[12], 0.44f + 0.45f, 1e-6f);
  EXPECT_NEAR(u.field[13], -0.02f - 0.3f, 1e-6f);
  EXPECT_NEAR(u.field[14], 0.027f, 1e-6f);
  EXPECT_NEAR(u.field[15], 0.027f, 1e-6f);
  EXPECT_NEAR(u.turn[6], std::cos(5.0f), 1e-6f);
  EXPECT_NEAR(u.turn[7], std::sin(5.0f), 1e-6f);
  texel(h, 0, 1)[1] = 0.2f;  // s = -1 mirrors the centre
  EXPECT_NEAR(cosmos_field_uniforms(h, 2.0f, 2.0f).field[12], -0.44f + 0.45f, 1e-6f);
}

// Distance from a point to segment A–B. The projection t is clamped to [0, 1], and a zero-length
// segment (A equal to B) gives the distance to A, so a galaxy's reach is a disc.
float segment_distance(float px, float py, const CosmosReach& r) {
  const float ux = r.bx - r.ax, uy = r.by - r.ay, uu = ux * ux + uy * uy;
  const float t = uu > 0 ? std::clamp(((px - r.ax) * ux + (py - r.ay) * uy) / uu, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - r.ax - t * ux, py - r.ay - t * uy);
}

TEST(CosmosTiles, CoverTheBoxOnceAndHoldEveryItemReachingThem) {
  CosmosReaches reach{};
  reach[0] = {100, 50, 100, 50, 30};    // a galaxy
  reach[1] = {300, 200, 180, 90, 6};    // a meteor's trail, slanting across tiles
  reach[2] = {5000, 10, 5000, 10, 40};  // far outside
  reach[3] = {250, 120, 260, 125, -1};  // not in flight
  reach[4] = {128, 64, 128, 64, 3};     // on the corner of four tiles
  // The box starts at (7, 3) and has odd sides, so tile edges need not fall on whole tiles.
  const int x = 7, y = 3, w = 601, h = 251;
  const std::vector<CosmosTile> tiles = cosmos_tiles(x, y, w, h, reach);
  std::vector<int> covered(static_cast<std::size_t>(w * h), 0);
  for (const CosmosTile& t : tiles) {
    // Items 2 (far outside) and 3 (radius -1) must never be set in any tile.
    EXPECT_EQ(t.items & 0b1100u, 0u);
    for (int py = t.y; py < t.y + t.height; ++py) {
      for (int px = t.x; px < t.x + t.width; ++px) {
        ASSERT_TRUE(px >= x && px < x + w && py >= y && py < y + h) << px << "," << py;
        ++covered[static_cast<std::size_t>((py - y) * w + (px - x))];
        for (std::size_t i = 0; i < 5; ++i) {
          // Each pixel is tested at its centre, and every item whose reach covers that centre must
          // be set in the tile's mask.
          if (reach[i].radius >= 0 && segment_distance(px + 0.5f, py + 0.5f, reach[i]) <= reach[i].radius) {
            ASSERT_NE(t.items >> i & 1u, 0u) << "item " << i << " at " << px << "," << py;
          }
        }
      }
    }
  }
  // Every pixel of the box is counted exactly once: no gaps and no overlaps.
  EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), w * h);
  // Neighbours with the same items are one tile: the empty rows are whole.
  EXPECT_LT(tiles.size(), 30u);
}

TEST(CosmosTiles, PackedItemsComeFirstAndTheRestLightNothing) {
  CosmosMeteorUniforms m;
  CosmosFieldUniforms f;
  for (std::size_t i = 0; i < 12; ++i) {
    m.path[4 * i] = static_cast<float>(i);
    m.look[4 * i + 3] = 1.0f;
    m.length[i] = 0.1f * static_cast<float>(i);
  }
  for (std::size_t i = 0; i < 14; ++i) {
    f.field[4 * i] = static_cast<float>(i);
    f.turn[2 * i + 1] = static_cast<float>(i);
  }
  // Items 3, 9 and 11 are packed in ascending bit order into slots 0, 1 and 2.
  const std::uint32_t items = (1u << 3) | (1u << 9) | (1u << 11);
  const CosmosMeteorUniforms pm = pack_meteors(m, items);
  const CosmosFieldUniforms pf = pack_field(f, items);
  for (const auto& [slot, item] : {std::pair{0, 3}, std::pair{1, 9}, std::pair{2, 11}}) {
    EXPECT_EQ(pm.path[4 * slot], static_cast<float>(item));
    EXPECT_EQ(pm.length[slot], m.length[item]);
    EXPECT_EQ(pf.field[4 * slot], static_cast<float>(item));
    EXPECT_EQ(pf.turn[2 * slot + 1], static_cast<float>(item));
  }
  // The meteor uniforms have 12 slots and the field has 14. Unused meteor slots get flare 0, and
  // unused galaxies are moved at least 1000 away.
  for (std::size_t slot = 3; slot < 14; ++slot) {
    if (slot < 12) {
      EXPECT_EQ(pm.look[4 * slot + 3], 0.0f) << slot;  // flare 0
    }
    EXPECT_GE(pf.field[4 * slot], 1000.0f) << slot;  // far away
  }
  // The smallest built program holding the count; none: the scene's own.
  static_assert(COSMOS_ITEM_COUNTS[0] == 0 && COSMOS_ITEM_COUNTS[1] > 1);
  EXPECT_EQ(cosmos_items_program(0, 0b11), 0);
  EXPECT_EQ(cosmos_items_program(1, 0b11), 1);
  EXPECT_EQ(cosmos_items_program(0, 0b10), 1);
  // Mask 0b01 offers only program 0, whose count is 0, so one item fits nowhere and the result is
  // -1.
  EXPECT_EQ(cosmos_items_program(1, 0b01), -1);
  EXPECT_EQ(cosmos_items_program(COSMOS_ITEM_COUNTS.back() + 1, 0b11), -1);
}

}  // namespace
}  // namespace miravel
