#include "cosmos/cosmos_draw.h"

#include <algorithm>
#include <cmath>

#include "breath/breath_coupling.h"
#include "gl/shader_text.h"

namespace miravel {

CosmosDraw make_cosmos_draw(const CosmosSettings& c, const BreathSettings& breath, double now) {
  CosmosDraw d;
  d.uT = static_cast<float>(now);
  if (breath.enabled && c.breathe) {
    d.uLung = breath_practice_level(breath);
    d.uLungAmt = c.breathe_amount;
  }
  d.uA = static_cast<std::int32_t>(c.current & 0xFFFFFFFFu);
  d.uB = static_cast<std::int32_t>(c.next & 0xFFFFFFFFu);
  d.uSeedA = c.seed_a;
  d.uSeedB = c.seed_b;
  d.uTA = static_cast<float>(c.scene_time);
  if (c.fade >= 0.0f) {
    d.uTB = 5.0f * c.fade;
    d.uMix = std::min(c.fade, 1.0f);
  }
  d.uBright = c.brightness;
  return d;
}

namespace {

// Texel x of the hash table's row y.
const float* hash_texel(const CosmosSceneHashes& h, int x, int y) {
  return &h.values[static_cast<std::size_t>(4 * (y * COSMOS_HASH_COLUMNS + x))];
}

float fract(float x) { return x - std::floor(x); }

}  // namespace

CosmosMeteorUniforms cosmos_meteor_uniforms(const CosmosSceneHashes& hashes, float st, float asp) {
  CosmosMeteorUniforms u;
  const float radiant_x = -0.65f * asp, radiant_y = 0.75f;
  for (int i = 0; i < 12; ++i) {
    const float* h = hash_texel(hashes, i, 0);  // periods, phases, start x, start y
    const float tint = hash_texel(hashes, i, 1)[0];
    const float period = 3.0f + 5.0f * h[0];
    const float ph = fract(st / period + h[1]);
    const bool flying = !(ph > 0.22f);
    const float t = ph / 0.22f;
    const float start_x = (h[2] - 0.35f) * asp, start_y = (h[3] - 0.2f) * 0.9f;
    const float dx = start_x - radiant_x, dy = start_y - radiant_y;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float dir_x = dx / d, dir_y = dy / d;
    const std::size_t k = static_cast<std::size_t>(4 * i);
    u.path[k + 0] = start_x + 0.45f * t * dir_x;
    u.path[k + 1] = start_y + 0.45f * t * dir_y;
    u.path[k + 2] = dir_x;
    u.path[k + 3] = dir_y;
    u.look[k + 0] = 2.5f * (0.7f + (1.0f - 0.7f) * tint);
    u.look[k + 1] = 2.5f * (0.85f + (0.9f - 0.85f) * tint);
    u.look[k + 2] = 2.5f * (1.0f + (0.7f - 1.0f) * tint);
    u.look[k + 3] = flying ? std::sin(3.14159265f * t) : 0.0f;
    u.length[static_cast<std::size_t>(i)] = 0.12f + 0.22f * t;
  }
  return u;
}

CosmosFieldUniforms cosmos_field_uniforms(const CosmosSceneHashes& hashes, float sd, float asp) {
  CosmosFieldUniforms u;
  const float s = hash_texel(hashes, 0, 1)[1] < 0.5f ? -1.0f : 1.0f;
  const float cx = 0.22f * s * asp, cy = -0.02f;
  for (int i = 0; i < 14; ++i) {
    const float* h = hash_texel(hashes, i, 0);
    const float fi = static_cast<float>(i) + sd;
    const float ex = 0.012f + 0.03f * h[2];
    const std::size_t k = static_cast<std::size_t>(4 * i);
    u.field[k + 0] = cx + (h[0] - 0.5f) * 0.9f;
    u.field[k + 1] = cy + (h[1] - 0.5f) * 0.6f;
    u.field[k + 2] = ex;
    u.field[k + 3] = ex * (0.5f + 0.5f * h[3]);
    u.turn[static_cast<std::size_t>(2 * i)] = std::cos(fi);
    u.turn[static_cast<std::size_t>(2 * i + 1)] = std::sin(fi);
  }
  return u;
}

std::string cosmos_scene_source(std::string_view source, std::uint64_t scene) {
  return tunnel::insert_after_version_line(tunnel::prepare_shader_text(source),
                                           "#define SCENE " + std::to_string(scene) + "\n");
}

}  // namespace miravel
