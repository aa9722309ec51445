#pragma once
// Parameter records filled from the settings sections, with their defaults.
#include <array>
#include <cstdint>

namespace miravel {

// 呼吸練習, with the breathing practice's run state (never saved).
struct BreathSettings {
  std::array<float, 4> custom{4.0f, 2.0f, 6.0f, 0.0f};  // inhale, hold, exhale, hold after
  std::uint64_t pattern = 0;     // BREATH_PATTERNS row, 5 = custom
  std::uint64_t guide = 0;       // BREATH_GUIDE_NAMES
  std::uint64_t background = 2;  // BREATH_BACKGROUND_NAMES
  double elapsed = 0.0;          // run time, seconds
  float minutes = 5.0f;          // 0..120, 0 = no limit
  float volume = 0.5f;           // 0..1
  std::array<float, 3> orb_color{110.0f, 210.0f, 255.0f};
  float swirl_phase = 0.0f;
  float swirl_turn = 0.0f;  // the particles' common turn, radians in 0 .. 2π
  float orb_transparency = 0.0f;  // 0..1
  bool chime = true;
  bool enabled = false;
  bool running = false;
  bool finished = false;
  bool color_ready = false;
};

// 宇宙背景, with the scene rotation state.
struct CosmosSettings {
  std::uint64_t mode = 0;   // COSMOS_MODE_NAMES
  std::uint64_t fixed = 7;  // SCENES row shown in fixed mode
  std::uint64_t current = 1;
  std::uint64_t next = 1;
  double scene_time = 0.0;
  float seed_a = 0.0f;  // 0..100
  float seed_b = 0.0f;
  std::uint64_t rng_state = 7;
  std::uint32_t kinds = 0x3FF;  // bit i = COSMOS_KINDS row i
  float interval_sec = 45.0f;   // 10..600
  float brightness = 0.85f;
  float tunnel_transparency = 0.0f;
  float breathe_amount = 0.6f;
  float fade = -1.0f;  // -1 while no crossfade runs
  bool enabled = false;
  bool names = true;
  bool breathe = true;
};

// 沿途風光.
struct ScenerySettings {
  float density = 1.0f;     // 0.25..2.5
  float brightness = 0.7f;  // 0..1
  std::array<bool, 6> kinds{true, true, true, true, true, true};  // SCENERY_KIND_NAMES order
  bool enabled = false;
};

// 音波.
struct RingWaveSettings {
  std::uint64_t shape = 0;  // RING_WAVE_SHAPE_NAMES
  float brightness = 0.7f;
  bool enabled = false;
  bool pulse = true;
};

// The warp-style keys of 通道.
struct WarpSettings {
  std::uint64_t color = 0;  // WARP_COLOR_NAMES
  std::uint64_t mono = 0;   // WARP_MONO_COLORS row
  float speed = 1.5f;       // 0..5
  float swirl = 0.0f;       // 0..1
};

}  // namespace miravel
