// The per-frame values of scenes 19 (meteors) and 23 (the field), worked out
// on the CPU from the scene's hash table.
#include <gtest/gtest.h>

#include <cmath>

#include "cosmos/cosmos_draw.h"

namespace miravel {
namespace {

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
    const float t = (st / 4.0f) / 0.22f;
    const float sx = 0.15f * asp, sy = 0.27f;
    const float dx = sx + 0.65f * asp, dy = sy - 0.75f, d = std::sqrt(dx * dx + dy * dy);
    EXPECT_NEAR(u.path[0], sx + 0.45f * t * dx / d, 1e-6f) << st;
    EXPECT_NEAR(u.path[1], sy + 0.45f * t * dy / d, 1e-6f) << st;
    EXPECT_NEAR(u.path[2], dx / d, 1e-6f);
    EXPECT_NEAR(u.length[0], 0.12f + 0.22f * t, 1e-6f);
    EXPECT_NEAR(u.look[0], 2.5f, 1e-6f);
    EXPECT_NEAR(u.look[2], 2.5f * 0.7f, 1e-6f);
    EXPECT_NEAR(u.look[3], st < 1.0f ? std::sin(3.14159265f * t) : 0.0f, 1e-6f) << st;
  }
}

TEST(CosmosSceneValues, TheFieldsGalaxiesSitAroundItsCentre) {
  CosmosSceneHashes h;
  texel(h, 0, 1)[1] = 0.7f;  // s = +1
  float* g = texel(h, 3, 0);
  g[0] = 1.0f, g[1] = 0.0f, g[2] = 0.5f, g[3] = 1.0f;
  const CosmosFieldUniforms u = cosmos_field_uniforms(h, 2.0f, 2.0f);
  EXPECT_NEAR(u.field[12], 0.44f + 0.45f, 1e-6f);
  EXPECT_NEAR(u.field[13], -0.02f - 0.3f, 1e-6f);
  EXPECT_NEAR(u.field[14], 0.027f, 1e-6f);
  EXPECT_NEAR(u.field[15], 0.027f, 1e-6f);
  EXPECT_NEAR(u.turn[6], std::cos(5.0f), 1e-6f);
  EXPECT_NEAR(u.turn[7], std::sin(5.0f), 1e-6f);
  texel(h, 0, 1)[1] = 0.2f;  // s = -1 mirrors the centre
  EXPECT_NEAR(cosmos_field_uniforms(h, 2.0f, 2.0f).field[12], -0.44f + 0.45f, 1e-6f);
}

}  // namespace
}  // namespace miravel
