// The synthesizer: tones, ambience layers, breath cue and struck sounds mixed
// into 16-bit stereo at 48 kHz, one block at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/ambience.h"
#include "audio/audio_shared.h"
#include "audio/strike_voice.h"
#include "audio/vector_clones.h"

namespace miravel {

// Glide coefficients 1 - e^(-1/(tau * 48000)) for tau 0.15 s and 0.4 s.
inline constexpr float GLIDE_K_FAST = 0.00013887882f;
inline constexpr float GLIDE_K_SLOW = 0.000052094460f;
// A gain at or below this is silent: its source is not computed.
inline constexpr float SILENT_GAIN = 0.00001f;

// Soft limit above 0.7, approaching 1.0.
float soft_limit(float v);
// v * 32000, clamped to the 16-bit range, truncated toward zero (NaN gives 0).
std::int16_t to_sample(float v);

class SynthEngine {
 public:
  SynthEngine();

  // Writes floor(n / 2) frames (left, right) into `out`; an odd last position is left alone.
  // A change of end_count strikes `end_strike` (its own sound, volume and tail).
  void render_block(const AudioParams& params, std::uint32_t strike_count, std::uint32_t end_count,
                    const EndStrike& end_strike, std::int16_t* out, std::size_t n);
  // The same, with the end strike of the parameters' own end sound, effect volume and tail.
  void render_block(const AudioParams& params, std::uint32_t strike_count, std::uint32_t end_count, std::int16_t* out,
                    std::size_t n) {
    render_block(params, strike_count, end_count, end_strike_of(params), out, n);
  }

  const std::vector<StrikeVoice>& strikes() const { return strikes_.voices(); }
  double effect_timer() const { return effect_timer_; }
  float music_gain() const { return music_gain_; }
  float layer_gain(std::size_t l) const { return layer_gain_[l]; }
  float breath_gain() const { return breath_gain_; }
  double breath_clock() const { return breath_clock_; }
  // The ambience records, index = ambience bit (benchmarks fill their queues).
  std::vector<AmbienceLayer>& layers() { return layers_; }

 private:
  void queue_effect_strike(std::uint64_t kind, double tail, float gain);
  void sync_breath_clock(const AudioParams& p);
  // Frames are rendered a stretch of at most CHUNK at a time.
  static constexpr std::size_t CHUNK = 256;
  // What the tones need of the block's parameters.
  struct ToneSetup {
    std::array<std::array<double, 2>, 2> step{};  // phase step per frame, [carrier][ear]
    std::array<std::size_t, 2> sounding{};        // carriers above 0 Hz
    std::size_t sounding_count = 0;
    float carrier_count = 1.0f;  // carriers sharing the gain, at least 1
    double iso_step = 0.0;
    bool isochronic = false;
    std::uint64_t modulation = 0;
  };
  // A chime of the breath cue and the frame of the stretch it starts in.
  struct Chime {
    std::size_t frame;
    StrikeVoice voice;
  };
  struct TurnTable;
  // Makes `t` hold the turns of `step` (nothing to do when it already does).
  static void fill_turns(TurnTable& t, double step);
  // `count` frames of the tones. Cloned functions carry the mark on their
  // first declaration too: clang accepts it only before the first call.
  MIRAVEL_VECTOR_CLONES void render_tones(const ToneSetup& s, std::size_t count, float* left, float* right);
  // `count` frames of the breath cue added to the ambience sums; writes the
  // chimes of its phase changes and returns how many.
  std::size_t render_breath(const AudioParams& p, std::size_t count, float* amb_l, float* amb_r, Chime* chimes);
  // Soft limit and samples of `count` frames, left then right.
  MIRAVEL_VECTOR_CLONES static void mix(const float* left, const float* right, std::int16_t* out, std::size_t count);

  // Sines and cosines of the turns 2 pi k step (k = 1..CHUNK) of one carrier
  // ear's phase step: over a stretch in which the tone sounds in every frame,
  // the phase k frames on is the phase before it plus k steps, so its sine
  // follows from the sum of the two angles.
  struct TurnTable {
    double step = -1.0;  // the step the table holds; none yet
    std::array<double, CHUNK> sin{};
    std::array<double, CHUNK> cos{};
  };
  std::vector<TurnTable> turns_;  // [carrier * 2 + ear]

  StrikeQueue strikes_;
  std::vector<AmbienceLayer> layers_;  // one per ambience bit 0..10
  AmbienceLayer breath_noise_;
  std::array<std::array<double, 2>, 2> carrier_phase_{};  // [carrier][ear]
  double iso_phase_ = 0.0;
  double effect_timer_ = 0.0;
  double mod_clock_ = 0.0;
  double breath_clock_ = 0.0;
  std::uint64_t breath_phase_ = 9;
  double last_breath_elapsed_ = -1.0;
  float music_gain_ = 0.0f;
  std::uint32_t last_strike_count_ = 0;
  std::uint32_t last_end_count_ = 0;
  std::array<float, 11> layer_gain_{};
  float breath_gain_ = 0.0f;
  float breath_tone_phase_ = 0.0f;
  std::array<float, 2> partial_phase_{};
  bool effects_were_on_ = false;

  // A glide whose last step left its gain unchanged stays put until its target
  // changes: skipping it gives the same gains without the work.
  struct GlideRest {
    float target = 0.0f;
    bool settled = false;
  };
  GlideRest music_rest_;
  GlideRest breath_rest_;
  std::array<GlideRest, 11> layer_rest_{};
};

}  // namespace miravel
