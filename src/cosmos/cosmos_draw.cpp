/*
 * Fills the background's per-frame record and, for scenes 19 and 23, works out their meteors and
 * small galaxies on the CPU from hash tables read back from the GPU. Each item's reach in window
 * pixels feeds cosmos_tiles, which splits the drawn box into 64-pixel tiles, each with a bitmask
 * of the items lighting it. For each tile, pack_meteors or pack_field moves those items to the
 * front, so that a program of fewer items, chosen by cosmos_items_program, can draw it.
 * cosmos_scene_source builds each program's text.
 */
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
  // Only the low 32 bits of the scene index go to the int uniform.
  d.uA = static_cast<std::int32_t>(c.current & 0xFFFFFFFFu);
  d.uB = static_cast<std::int32_t>(c.next & 0xFFFFFFFFu);
  d.uSeedA = c.seed_a;
  d.uSeedB = c.seed_b;
  d.uTA = static_cast<float>(c.scene_time);
  // A negative or NaN fade leaves uTB and uMix at 0, so cosmos_needs_b is false; fade 0.5 gives
  // uTB 2.5 and uMix 0.5, and fade 1.4 gives uTB 7 and uMix 1.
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
  // Rows are 14 texels of 4 floats, so texel (2, 1) starts at 4 × (14 + 2) = 64.
  return &h.values[static_cast<std::size_t>(4 * (y * COSMOS_HASH_COLUMNS + x))];
}

// Wraps negatives too: -0.25 gives 0.75.
float fract(float x) { return x - std::floor(x); }

}  // namespace

CosmosMeteorUniforms cosmos_meteor_uniforms(const CosmosSceneHashes& hashes, float st, float asp) {
  CosmosMeteorUniforms u;
  const float radiant_x = -0.65f * asp, radiant_y = 0.75f;
  for (int i = 0; i < 12; ++i) {
    const float* h = hash_texel(hashes, i, 0);  // periods, phases, start x, start y
    const float tint = hash_texel(hashes, i, 1)[0];
    // With h[0] = 0.4 the meteor repeats every 5 s.
    const float period = 3.0f + 5.0f * h[0];
    const float ph = fract(st / period + h[1]);
    // A meteor flies during the first 22% of its period, and t runs from 0 to 1 in that time.
    const bool flying = !(ph > 0.22f);
    const float t = ph / 0.22f;
    const float start_x = (h[2] - 0.35f) * asp, start_y = (h[3] - 0.2f) * 0.9f;
    // Directions point away from one radiant at (-0.65 × aspect, 0.75), so the meteors stream out
    // from one spot.
    const float dx = start_x - radiant_x, dy = start_y - radiant_y;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float dir_x = dx / d, dir_y = dy / d;
    const std::size_t k = static_cast<std::size_t>(4 * i);
    // Over its flight the head moves 0.45 units along the direction.
    u.path[k + 0] = start_x + 0.45f * t * dir_x;
    u.path[k + 1] = start_y + 0.45f * t * dir_y;
    u.path[k + 2] = dir_x;
    u.path[k + 3] = dir_y;
    // Tint blends the colour from (0.7, 0.85, 1.0) at 0 to (1.0, 0.9, 0.7) at 1, scaled by 2.5.
    u.look[k + 0] = 2.5f * (0.7f + (1.0f - 0.7f) * tint);
    u.look[k + 1] = 2.5f * (0.85f + (0.9f - 0.85f) * tint);
    u.look[k + 2] = 2.5f * (1.0f + (0.7f - 1.0f) * tint);
    // The flare rises from 0 to 1 at mid-flight and falls back to 0; outside flight it is exactly
    // 0, which cosmos_meteor_reach reads as not flying.
    u.look[k + 3] = flying ? std::sin(3.14159265f * t) : 0.0f;
    // The trail grows from 0.12 to 0.34 units during the flight.
    u.length[static_cast<std::size_t>(i)] = 0.12f + 0.22f * t;
  }
  return u;
}

CosmosFieldUniforms cosmos_field_uniforms(const CosmosSceneHashes& hashes, float sd, float asp) {
  CosmosFieldUniforms u;
  // One hash picks the side of the cluster centre, at ±0.22 × aspect.
  const float s = hash_texel(hashes, 0, 1)[1] < 0.5f ? -1.0f : 1.0f;
  const float cx = 0.22f * s * asp, cy = -0.02f;
  for (int i = 0; i < 14; ++i) {
    const float* h = hash_texel(hashes, i, 0);
    // Adding the seed makes each seed turn the galaxies differently.
    const float fi = static_cast<float>(i) + sd;
    const float ex = 0.012f + 0.03f * h[2];
    const std::size_t k = static_cast<std::size_t>(4 * i);
    u.field[k + 0] = cx + (h[0] - 0.5f) * 0.9f;
    u.field[k + 1] = cy + (h[1] - 0.5f) * 0.6f;
    u.field[k + 2] = ex;
    // The minor radius is the major one scaled by 0.5 + 0.5 × h[3].
    u.field[k + 3] = ex * (0.5f + 0.5f * h[3]);
    u.turn[static_cast<std::size_t>(2 * i)] = std::cos(fi);
    u.turn[static_cast<std::size_t>(2 * i + 1)] = std::sin(fi);
  }
  return u;
}

CosmosPlacement cosmos_placement(float width, float height, float lung, float lung_amount, float zoom) {
  // Height 768, lung 1, amount 0.5 and zoom 1 give scale 768 × 1.08 = 829.44.
  return {height * (1.0f + 0.16f * lung_amount * lung) * zoom, 0.5f * width, 0.5f * height};
}

// Eases from 1 toward 1.12; after 90 s it is 1 + 0.12 × (1 − e^-1) ≈ 1.076.
float cosmos_zoom(float st) { return 1.0f + 0.12f * (1.0f - std::exp(-st / 90.0f)); }

namespace {

// Pixels added to every reach for the GPU's rounding.
constexpr float REACH_MARGIN_PX = 2.0f;

CosmosReach reach_in_pixels(const CosmosPlacement& at, float ax, float ay, float bx, float by, float radius) {
  return {at.centre_x + at.scale * ax, at.centre_y + at.scale * ay, at.centre_x + at.scale * bx,
          at.centre_y + at.scale * by, at.scale * radius + REACH_MARGIN_PX};
}

}  // namespace

CosmosReaches cosmos_meteor_reach(const CosmosMeteorUniforms& u, const CosmosPlacement& at) {
  CosmosReaches r{};
  for (std::size_t i = 0; i < 12; ++i) {
    // Its reach keeps radius -1, which lights no tile.
    if (u.look[4 * i + 3] == 0.0f) continue;  // not in flight
    // The trail runs back from the head along the direction; 0.02 from it
    // (and from the head's glow) the light is below e^-20.
    const float hx = u.path[4 * i], hy = u.path[4 * i + 1];
    // The tail end lies length units behind the head, against the direction.
    r[i] =
        reach_in_pixels(at, hx, hy, hx - u.length[i] * u.path[4 * i + 2], hy - u.length[i] * u.path[4 * i + 3], 0.02f);
  }
  return r;
}

CosmosReaches cosmos_field_reach(const CosmosFieldUniforms& u, const CosmosPlacement& at) {
  CosmosReaches r{};
  for (std::size_t i = 0; i < 14; ++i) {
    // Three radii (of the longer axis) out a galaxy's light is below 1e-6.
    const float x = u.field[4 * i], y = u.field[4 * i + 1];
    // a and b coincide, so the reach is a disc around the centre.
    r[i] = reach_in_pixels(at, x, y, x, y, 3.0f * std::max({u.field[4 * i + 2], u.field[4 * i + 3], 1e-6f}));
  }
  return r;
}

namespace {

struct Box {
  float x0, y0, x1, y1;
};

float point_to_box(float px, float py, const Box& b) {
  // Each axis gap is 0 while the point lies between that axis's sides, so a point inside the box
  // gives 0.
  const float dx = std::max({b.x0 - px, 0.0f, px - b.x1});
  const float dy = std::max({b.y0 - py, 0.0f, py - b.y1});
  return std::sqrt(dx * dx + dy * dy);
}

float point_to_segment(float px, float py, const CosmosReach& s) {
  const float ux = s.bx - s.ax, uy = s.by - s.ay;
  const float uu = ux * ux + uy * uy;
  // The projection is clamped onto the segment, and a zero-length segment measures from a.
  const float t = uu > 0.0f ? std::clamp(((px - s.ax) * ux + (py - s.ay) * uy) / uu, 0.0f, 1.0f) : 0.0f;
  const float dx = px - (s.ax + t * ux), dy = py - (s.ay + t * uy);
  return std::sqrt(dx * dx + dy * dy);
}

// Whether the segment passes through the box (clipped against its sides).
bool segment_crosses_box(const CosmosReach& s, const Box& b) {
  // t0 and t1 bound the part of the segment lying between both pairs of sides.
  float t0 = 0.0f, t1 = 1.0f;
  const float d[2] = {s.bx - s.ax, s.by - s.ay};
  const float from[2] = {s.ax, s.ay}, lo[2] = {b.x0, b.y0}, hi[2] = {b.x1, b.y1};
  for (int k = 0; k < 2; ++k) {
    // A segment parallel to these sides crosses only if it lies between them.
    if (d[k] == 0.0f) {
      if (from[k] < lo[k] || from[k] > hi[k]) return false;
      continue;
    }
    float ta = (lo[k] - from[k]) / d[k], tb = (hi[k] - from[k]) / d[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

// Whether the reach comes within its radius of the box. Anything not a
// number counts as lighting it.
bool lights(const CosmosReach& s, const Box& b) {
  // A negative radius lights nothing, while a NaN one lights every tile.
  if (!(s.radius >= 0.0f)) return std::isnan(s.radius);
  if (segment_crosses_box(s, b)) return true;
  // Apart, the nearest points of a segment and a box are an end of the
  // segment or a corner of the box.
  float d = std::min(point_to_box(s.ax, s.ay, b), point_to_box(s.bx, s.by, b));
  for (const float cx : {b.x0, b.x1}) {
    for (const float cy : {b.y0, b.y1}) d = std::min(d, point_to_segment(cx, cy, s));
  }
  // A NaN distance also counts as lighting.
  return !(d > s.radius);
}

}  // namespace

std::vector<CosmosTile> cosmos_tiles(int x, int y, int width, int height, const CosmosReaches& reach) {
  std::vector<CosmosTile> tiles;
  // An empty or negative box yields no tiles.
  if (width <= 0 || height <= 0) return tiles;
  const auto tile_start = [](int v) {
    // Floor keeps negative coordinates on the grid: -10 starts at -64.
    return static_cast<int>(std::floor(static_cast<double>(v) / COSMOS_TILE_PX)) * COSMOS_TILE_PX;
  };
  for (int ty = tile_start(y); ty < y + height; ty += COSMOS_TILE_PX) {
    // Edge tiles are cut to the box: x 100, width 100 gives spans 100–128, 128–192 and 192–200.
    const int y0 = std::max(ty, y), y1 = std::min(ty + COSMOS_TILE_PX, y + height);
    // Joining looks only at tiles pushed in this row, so tiles are never joined across rows.
    const std::size_t row = tiles.size();
    for (int tx = tile_start(x); tx < x + width; tx += COSMOS_TILE_PX) {
      const int x0 = std::max(tx, x), x1 = std::min(tx + COSMOS_TILE_PX, x + width);
      const Box b{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
      std::uint32_t items = 0;
      for (std::size_t i = 0; i < reach.size(); ++i) {
        // Bit i stands for item i, and 14 items fit in 32 bits.
        if (lights(reach[i], b)) items |= 1u << i;
      }
      // Three 64-pixel tiles with one mask become a single tile 192 wide.
      if (tiles.size() > row && tiles.back().items == items) {
        tiles.back().width = x1 - tiles.back().x;
      } else {
        tiles.push_back({x0, y0, x1 - x0, y1 - y0, items});
      }
    }
  }
  return tiles;
}

CosmosMeteorUniforms pack_meteors(const CosmosMeteorUniforms& all, std::uint32_t items) {
  CosmosMeteorUniforms u;  // all zero: flare 0 lights nothing
  std::size_t n = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    if ((items >> i & 1u) == 0) continue;
    std::copy_n(&all.path[4 * i], 4, &u.path[4 * n]);
    std::copy_n(&all.look[4 * i], 4, &u.look[4 * n]);
    u.length[n] = all.length[i];
    ++n;
  }
  return u;
}

CosmosFieldUniforms pack_field(const CosmosFieldUniforms& all, std::uint32_t items) {
  CosmosFieldUniforms u;
  std::size_t n = 0;
  for (std::size_t i = 0; i < 14; ++i) {
    if ((items >> i & 1u) == 0) continue;
    std::copy_n(&all.field[4 * i], 4, &u.field[4 * n]);
    std::copy_n(&all.turn[2 * i], 2, &u.turn[2 * n]);
    ++n;
  }
  // Unused slots sit at 1e4 with radii 1 and turn (1, 0); the sine stays 0 from value
  // initialisation.
  for (; n < 14; ++n) {
    // So far away that both of its terms are exactly 0.
    u.field[4 * n] = u.field[4 * n + 1] = 1e4f;
    u.field[4 * n + 2] = u.field[4 * n + 3] = 1.0f;
    u.turn[2 * n] = 1.0f;
  }
  return u;
}

int cosmos_items_program(int count, unsigned built) {
  for (std::size_t k = 0; k < COSMOS_ITEM_COUNTS.size(); ++k) {
    // Counts are tried in table order: with {0, 3} both built, 0 items gives 0, 2 items gives 1,
    // and 5 items gives -1.
    if (count <= COSMOS_ITEM_COUNTS[k] && (built >> k & 1u) != 0) return static_cast<int>(k);
  }
  return -1;
}

std::string cosmos_scene_source(std::string_view source, std::uint64_t scene, int items) {
  std::string defines = "#define SCENE " + std::to_string(scene) + "\n";
  if (items >= 0) defines += "#define SCENE_ITEMS " + std::to_string(items) + "\n";
  // The defines go after #version, which must stay first in GLSL.
  return tunnel::insert_after_version_line(tunnel::prepare_shader_text(source), defines);
}

}  // namespace miravel
