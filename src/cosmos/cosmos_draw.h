#pragma once
// One frame's record for the cosmic background's paint callback, filled from
// the rotation, the breathing practice and the clock.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cosmos/scenes.h"
#include "gl/gl_program.h"
#include "settings/records.h"

namespace miravel {

// The float picture a crossfade draws its outgoing scene into before the
// incoming one mixes with it. GL names only; made once, sized on use.
struct CosmosFadeTarget {
  std::uint32_t framebuffer = 0;
  std::uint32_t texture = 0;
  int width = 0;
  int height = 0;
};

// One program per scene, all from COSMOS_FRAG; program 0 = not built yet.
struct CosmosPrograms {
  std::array<GlProgram, SCENES.size()> scenes{};
  CosmosFadeTarget fade_target;
};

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
