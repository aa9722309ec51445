#pragma once
// Parameter records filled from the settings sections, with their defaults.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace miravel {

// 呼吸練習, with the breathing practice's run state (never saved).
struct BreathSettings {
  std::array<float, 4> custom{4.0f, 2.0f, 6.0f, 0.0f};  // inhale, hold, exhale, hold after
  std::uint64_t pattern = 0;                            // BREATH_PATTERNS row, 5 = custom
  std::uint64_t guide = 0;                              // BREATH_GUIDE_NAMES
  std::uint64_t background = 2;                         // BREATH_BACKGROUND_NAMES
  double elapsed = 0.0;                                 // run time, seconds
  float minutes = 5.0f;                                 // 0..120, 0 = no limit
  float volume = 0.5f;                                  // 0..1
  std::array<float, 3> orb_color{110.0f, 210.0f, 255.0f};
  float swirl_phase = 0.0f;
  float swirl_turn = 0.0f;        // the particles' common turn, radians in 0 .. 2π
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
  float density = 1.0f;                                           // 0.25..2.5
  float brightness = 0.7f;                                        // 0..1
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

// Everything the synthesizer needs to know. Field order and defaults matter:
// the settings reader and the per-frame publisher rely on them.
struct AudioParams {
  std::string music_file;
  std::string effect_file;
  std::uint64_t music_mode = 0;    // 0 雙耳節拍, 1 等時音, 2 純音, 3 檔案
  std::uint64_t effect_sound = 0;  // 0 木魚, 1 頌缽, 2 引磬, 3 檔案
  std::uint64_t end_sound = 1;     // 0 不敲, 1 頌缽, 2 引磬
  std::uint64_t modulation = 0;    // 0 關閉, 1 柔和, 2 呼吸, 3 海浪
  std::array<float, 4> breath_pattern{4.0f, 0.0f, 6.0f, 0.0f};
  double breath_elapsed = 0.0;
  std::uint64_t breath_guide = 0;  // 0 音調＋氣息, 1 音調, 2 氣息, 3 無
  float carrier_hz = 852.0f;
  float carrier2_hz = 963.0f;
  float beat_hz = 6.0f;
  float music_volume = 0.3f;
  float effect_interval = 10.0f;
  float effect_volume = 0.5f;
  float tail = 1.0f;
  std::uint32_t ambience = 0;  // bit k = row k of AMBIENCE_NAMES
  float ambience_volume = 0.35f;
  float breath_volume = 0.5f;
  bool music_on = false;
  bool effects_on = false;
  bool breath_on = false;
  bool chime = true;

  bool operator==(const AudioParams&) const = default;
};

// One character on its way.
struct FlyingChar {
  std::string text;         // one character
  float angle = 0.0f;       // direction from the picture centre, radians (y down)
  float radius = 0.0f;      // lateral distance, 0.18..0.93
  float depth = 0.0f;       // 9 at the core, 0.35 passing the viewer
  float speed = 0.0f;       // personal speed factor, 0.7..1.3
  float hue = 0.0f;         // personal hue and start stagger, 0..1
  float brightness = 0.0f;  // personal brightness factor, 0.75..1
};

// 扶乩飛字, with the live characters (never saved); the tunnel spawns and
// moves them (tunnel/flying_chars.cpp).
struct FlyingChars {
  std::vector<FlyingChar> items;  // live, oldest first; never saved
  std::vector<std::string> pool;  // characters to draw from, built on first use
  std::uint64_t orientation = 0;  // FLY_ORIENTATION_NAMES
  std::uint64_t direction = 0;    // FLY_DIRECTION_NAMES
  std::uint64_t path = 0;         // FLY_PATH_NAMES
  std::uint64_t color = 0;        // FLY_COLOR_NAMES
  std::uint64_t rng_state = 11;   // xorshift64 state, seeded from the clock by the reader
  float count = 24.0f;            // wanted number of characters, 3..120
  float speed = 1.0f;             // 0.1..5
  float size = 1.0f;              // 0.3..3
  float brightness = 0.85f;       // 0..1
  bool enabled = false;

  // Appends one character: at a random depth when initial, else at the far
  // end (遠→近) or the near end (近→遠). Builds the pool on first use.
  void spawn(bool initial);
  // One simulation step of dt seconds at the tunnel's flow speed.
  void update(float dt, float flow);
};

}  // namespace miravel
