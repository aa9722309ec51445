#pragma once
// The per-frame paint record of the tunnel and how it is filled. Core code:
// no GL here; the GL side is tunnel_paint_gl.cpp.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "tunnel/channel_look.h"

namespace miravel {

inline constexpr double WARP_T_WRAP = 50000.0;
inline constexpr std::size_t ANALYSER_BLOCK_SIZE = 324;

struct TunnelDraw {
  float seed = 1.0f;
  float dir = 1.0f;
  float twist = 1.3f, arms = 2.0f, warm_arms = 2.0f, ray_n = 34.0f;
  std::array<float, 3> blue{};
  std::array<float, 3> warm{};
  float zoom = 1.0f, core = 1.0f, rays = 0.0f;
  float flood = 0.0f;
  float spark = 0.0f;
  float arc = 0.0f;
  std::uint64_t style = 0;
  std::uint64_t warp_color = 0;
  std::uint64_t warp_mono = 0;
  float warp_swirl = 0.0f;
  float warp_t = 0.0f;
  std::uint32_t program = 0;
  std::uint32_t vertex_array = 0;
  float t = 0.0f;
  float opacity = 1.0f;
  std::uint32_t wave_shape = 0;
  float wave_gain = 0.0f;
  std::array<float, 64> wave_l{}, wave_r{}, spec{}, hist{};
  float level = 0.0f;
  float pulse = 0.0f;
  std::uint8_t wave_on = 0;
  float scenery_density = 0.0f;
  float scenery_brightness = 0.0f;
  std::array<std::uint8_t, 6> kinds{};
  std::uint8_t scenery_on = 0;
  std::uint8_t cover = 0;
};

// Everything a frame gives to the tunnel, as plain values.
struct TunnelFrameInputs {
  ChannelLook look;
  bool spin_right = true;
  // Arc values at the journey's progress.
  float zoom = 1.0f, core = 1.0f, rays = 0.0f, flood = 0.0f, spark = 0.0f, arc = 0.0f;
  // Breath level while the tunnel breathes with the practice, else none.
  std::optional<float> breath_level;
  std::uint64_t style = 0;
  std::uint64_t warp_color = 0;
  std::uint64_t warp_mono = 0;
  float warp_swirl = 0.0f;
  double warp_distance = 0.0;
  double tunnel_time = 0.0;
  float tunnel_transparency = 0.0f;
  // Sound ring settings.
  std::uint64_t wave_shape = 0;
  float wave_brightness = 0.7f;
  bool wave_enabled = false;
  bool wave_pulse = true;
  // Scenery settings.
  bool scenery_enabled = false;
  float scenery_density = 0.0f;
  float scenery_brightness = 0.0f;
  std::array<bool, 6> scenery_kinds{};
  // 1 before the journey's end, then falling to 0 over 2.5 s.
  float end_fade = 1.0f;
  bool journey_ended = false;
  // The analyser's 324-value block; empty reads as all zero.
  std::span<const float> analyser_block;
  bool cosmos_drawn = false;
  std::uint32_t program = 0;
  std::uint32_t vertex_array = 0;
};

TunnelDraw make_tunnel_draw(const TunnelFrameInputs& in);

// The warp distance as the shader gets it: floored modulo 50000, then f32.
float warp_t_from_distance(double warp_distance);

// Integer scenery uniforms derived from the record.
struct TunnelSceneUniforms {
  int scene_n = 0;
  int kind_n = 0;
  std::array<int, 6> kinds{};
};
TunnelSceneUniforms tunnel_scene_uniforms(const TunnelDraw& d);

}  // namespace miravel
