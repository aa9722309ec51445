#pragma once
// One frame's record for the cosmic background's paint callback, filled from
// the rotation, the breathing practice and the clock.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gl/gl_program.h"
#include "settings/records.h"
#include "settings/scenes.h"

namespace miravel {

// The float picture a crossfade draws its outgoing scene into before the
// incoming one mixes with it. GL names only; made once, sized on use.
struct CosmosFadeTarget {
  std::uint32_t framebuffer = 0;
  std::uint32_t texture = 0;
  int width = 0;
  int height = 0;
};

// Scenes 19 (meteors) and 23 (the field) take values that are the same for
// every pixel of a frame as uniforms. Their hashes are drawn by the scene's
// own program (stage 3) into a small float table and read back once per seed:
// the GPU's hash arithmetic is not the CPU's to the last bit, and a hash is
// all bits. Each frame's values are worked out from them on the CPU.
inline constexpr int COSMOS_HASH_COLUMNS = 14;
inline constexpr int COSMOS_HASH_ROWS = 2;
inline constexpr std::size_t COSMOS_HASH_FLOATS = 4 * COSMOS_HASH_COLUMNS * COSMOS_HASH_ROWS;

// Whether the scene takes per-frame values from a hash table.
inline bool cosmos_scene_has_hashes(std::int64_t scene) { return scene == 19 || scene == 23; }

struct CosmosSceneHashes {
  std::int64_t scene = -1;
  float seed = 0.0f;
  std::array<float, COSMOS_HASH_FLOATS> values{};
};

// The table's GL names and the hashes read back (a few seeds are kept).
struct CosmosHashTables {
  std::uint32_t framebuffer = 0;
  std::uint32_t texture = 0;
  std::vector<CosmosSceneHashes> kept;
};

// Scenes 19 and 23 also have programs that draw only the first n of their
// meteors or small galaxies, n one of these; the scene's own program draws
// them all. A frame showing the scene alone is drawn in tiles, each by the
// smallest of them that holds the items lighting it, packed first.
inline constexpr std::array<int, 2> COSMOS_ITEM_COUNTS = {0, 3};
using CosmosItemPrograms = std::array<std::uint32_t, COSMOS_ITEM_COUNTS.size()>;

// The number of meteors (19) or small galaxies (23) of a scene; 0 for others.
inline int cosmos_scene_items(std::int64_t scene) { return scene == 19 ? 12 : scene == 23 ? 14 : 0; }

// What the background draws into and reads back besides the window: the
// crossfade's float picture and the scenes' hash tables.
struct CosmosTargets {
  CosmosFadeTarget fade_target;
  CosmosHashTables hash_tables;
};

// Scene 19's meteors in one frame: head position and direction, 2.5 × colour
// and flare (0: not in flight), trail length.
struct CosmosMeteorUniforms {
  std::array<float, 48> path{};
  std::array<float, 48> look{};
  std::array<float, 12> length{};
};
CosmosMeteorUniforms cosmos_meteor_uniforms(const CosmosSceneHashes& hashes, float scene_time, float aspect);

// Scene 23's small galaxies: centre and radii, cos and sin of the turn.
struct CosmosFieldUniforms {
  std::array<float, 56> field{};
  std::array<float, 28> turn{};
};
CosmosFieldUniforms cosmos_field_uniforms(const CosmosSceneHashes& hashes, float seed, float aspect);

// Where one meteor or small galaxy can light the picture: within `radius` of
// the segment from a to b, in window pixels (gl_FragCoord); beyond it its
// light is below 1e-6. A negative radius: it lights nothing this frame.
struct CosmosReach {
  float ax = 0, ay = 0, bx = 0, by = 0;
  float radius = -1;
};
using CosmosReaches = std::array<CosmosReach, 14>;

// How the shader places the scene's units on the window: pixel = centre +
// scale × p, scale = height × the breathing scale × `zoom` (the scene's slow
// zoom for the field; the meteors do not take it).
struct CosmosPlacement {
  float scale = 1, centre_x = 0, centre_y = 0;
};
CosmosPlacement cosmos_placement(float width, float height, float lung, float lung_amount, float zoom);
// The scene's slow zoom after `scene_time` seconds.
float cosmos_zoom(float scene_time);

CosmosReaches cosmos_meteor_reach(const CosmosMeteorUniforms& u, const CosmosPlacement& at);
CosmosReaches cosmos_field_reach(const CosmosFieldUniforms& u, const CosmosPlacement& at);

// One rectangle of window pixels and the items lighting it (bit i: item i).
struct CosmosTile {
  int x = 0, y = 0, width = 0, height = 0;
  std::uint32_t items = 0;
};
// Tiles of COSMOS_TILE_PX (on multiples of it, from the window's corner)
// covering the box exactly, neighbours in a row with the same items joined.
inline constexpr int COSMOS_TILE_PX = 64;
std::vector<CosmosTile> cosmos_tiles(int x, int y, int width, int height, const CosmosReaches& reach);

// The items of the mask moved to the front, in order; the places after them
// light nothing (a meteor not in flight, a galaxy far outside the picture).
CosmosMeteorUniforms pack_meteors(const CosmosMeteorUniforms& all, std::uint32_t items);
CosmosFieldUniforms pack_field(const CosmosFieldUniforms& all, std::uint32_t items);

// The index into COSMOS_ITEM_COUNTS of the smallest program there is (bit k
// of `built`) that draws `count` items; -1: only the scene's own program does.
int cosmos_items_program(int count, unsigned built);

struct CosmosDraw {
  std::uint32_t program = 0;  // scene A's program
  std::uint32_t vertex_array = 0;
  float uT = 0.0f;
  float uLung = 0.0f;
  float uLungAmt = 0.0f;
  std::int32_t uA = 0;
  std::int32_t uB = 0;
  float uSeedA = 0.0f;
  float uSeedB = 0.0f;
  float uTA = 0.0f;
  float uTB = 0.0f;
  float uMix = 0.0f;
  float uBright = 0.85f;
  // Scene B's program and the float target, used while uMix > 0.001.
  std::uint32_t program_b = 0;
  std::uint32_t vertex_array_b = 0;
  CosmosFadeTarget* fade_target = nullptr;
  // Where scenes 19 and 23 keep their hashes; none: their meteors and small
  // galaxies do not show.
  CosmosHashTables* hash_tables = nullptr;
  // Scene 19 or 23's programs of fewer items, for frames that draw it alone
  // (0: not built; the scene's own program draws those tiles).
  CosmosItemPrograms items{};
};

// Above this mix the incoming scene is computed at all.
inline constexpr float COSMOS_MIX_EPSILON = 0.001f;

// The record's values (the GL names are left 0 for the caller).
CosmosDraw make_cosmos_draw(const CosmosSettings& cosmos, const BreathSettings& breath, double now);

// Whether this frame needs scene B's program.
inline bool cosmos_needs_b(const CosmosDraw& d) { return d.uMix > COSMOS_MIX_EPSILON; }

// The shader text of one scene's program: the prepared source with
// "#define SCENE n" right after its #version line; with `items` >= 0 also
// "#define SCENE_ITEMS items" (scenes 19 and 23).
std::string cosmos_scene_source(std::string_view source, std::uint64_t scene, int items = -1);

}  // namespace miravel
