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

// One program per scene, all from COSMOS_FRAG; program 0 = not built yet.
struct CosmosPrograms {
  std::array<GlProgram, SCENES.size()> scenes{};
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
};

// Above this mix the incoming scene is computed at all.
inline constexpr float COSMOS_MIX_EPSILON = 0.001f;

// The record's values (the GL names are left 0 for the caller).
CosmosDraw make_cosmos_draw(const CosmosSettings& cosmos, const BreathSettings& breath, double now);

// Whether this frame needs scene B's program.
inline bool cosmos_needs_b(const CosmosDraw& d) { return d.uMix > COSMOS_MIX_EPSILON; }

// The shader text of one scene's program: the prepared source with
// "#define SCENE n" right after its #version line.
std::string cosmos_scene_source(std::string_view source, std::uint64_t scene);

}  // namespace miravel
