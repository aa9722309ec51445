#pragma once
// The ten procedural ambience sounds of the background (pink and brown noise,
// rain, sea waves, seashell, heavy rain, thunder, stream, birds, frogs) and the
// noise building blocks they share with the breath cue.
//
// Each sound keeps its whole state in one AmbienceLayer. The synthesizer asks a
// layer for a run of frames (render_ambience_block), scales them by the layer's
// glided gain and mixes them; a layer that is not asked keeps its state
// unchanged. Every layer draws from its own xorshift64 generator with a fixed
// seed, so a fresh layer always renders the same samples.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace miravel {

// One record per ambience bit 0..10 (bit 0 is "none" and never sounds).
inline constexpr std::size_t AMBIENCE_LAYER_COUNT = 11;

// Ambience bits (the rows of the ambience name table).
enum AmbienceBit : unsigned {
  AMBIENCE_PINK = 1,
  AMBIENCE_BROWN = 2,
  AMBIENCE_RAIN = 3,
  AMBIENCE_WAVES = 4,
  AMBIENCE_SEASHELL = 5,
  AMBIENCE_HEAVY_RAIN = 6,
  AMBIENCE_THUNDER = 7,
  AMBIENCE_STREAM = 8,
  AMBIENCE_BIRDS = 9,
  AMBIENCE_FROGS = 10,
};

inline constexpr std::array<std::uint64_t, AMBIENCE_LAYER_COUNT> AMBIENCE_SEEDS{
    0xBB728D283026A108ull,  // 0, never rendered
    0x192B07E3B1F82537ull,  // 1 pink noise
    0xFFE399BD32B3A922ull,  // 2 brown noise
    0x5D981274B2452D49ull,  // 3 rain
    0x3250940E3318B174ull,  // 4 sea waves
    0x90092EC9B4D23563ull,  // 5 seashell
    0x76C1A0833465B98Eull,  // 6 heavy rain
    0xD4FE395AB53F3DB5ull,  // 7 thunder
    0xAAB6B31436F281A0ull,  // 8 stream
    0x0B6F35AFB78405CFull,  // 9 birds
    0xE927CE69375F89FAull,  // 10 frogs
};

// Generator seed of the breath cue's noise record.
inline constexpr std::uint64_t BREATH_NOISE_SEED = 0x0A31E62D76A12102ull;

// Most drops or events alive at once in the layers that cap their lists.
inline constexpr std::size_t RAIN_DROP_CAP = 40;
inline constexpr std::size_t HEAVY_RAIN_DROP_CAP = 200;
inline constexpr std::size_t STREAM_EVENT_CAP = 60;

// A rain drop: a short decaying sine (layers 3 and 6).
struct RainDrop {
  float freq;         // Hz
  std::uint32_t age;  // frames rendered so far
  float decay;        // per second
  float amp;
  float pan;  // 0 = left, 1 = right

  // Set up on the drop's first rendered frame: the last age at which it
  // sounds (its envelope is then at or below 0.002; DROP_NEVER_ENDS when it
  // never gets there).
  std::uint32_t last_age = 0;
  bool ready = false;
  // A drop of steady pitch is a decaying phasor: its turn over the ages of a
  // segment, e^((-decay + i 2 pi freq) k / 48000) for k < 64, the turn over a
  // whole segment, and the phasor at the start of segment `segment`.
  std::array<float, 64> turn_re{}, turn_im{};
  double segment_re = 1.0, segment_im = 0.0;
  double whole_re = 1.0, whole_im = 0.0;
  std::uint32_t segment = 0;
};

// An event voice of the stream, the birds and the frogs.
struct AmbienceEvent {
  std::uint32_t delay;   // frames still to wait before the event starts
  std::uint32_t age;     // frames rendered so far
  std::uint32_t length;  // frames the event lasts
  float f0;              // start frequency, Hz
  float f1;              // end frequency, Hz (chirps)
  float param;           // bubble: decay per second; chirp: vibrato rate Hz; croak: pulse rate Hz
  float amp;
  float pan;          // 0 = left, 1 = right
  float phase;        // oscillator phase in cycles, 0 <= phase < 1
  std::uint8_t kind;  // EVENT_BUBBLE, EVENT_CHIRP, EVENT_CROAK

  // Set up on the event's first rendered frame.
  float phase0 = 0.0f;                 // phase before the first frame
  float inv_length = 0.0f;             // 1 / length
  float gain_l = 0.0f, gain_r = 0.0f;  // equal-power panning
  bool ready = false;
};

inline constexpr std::uint32_t DROP_NEVER_ENDS = 0xFFFFFFFFu;

inline constexpr std::uint8_t EVENT_BUBBLE = 0;
inline constexpr std::uint8_t EVENT_CHIRP = 1;
inline constexpr std::uint8_t EVENT_CROAK = 2;

struct AmbienceLayer {
  std::vector<RainDrop> drops;                   // live rain drops (layers 3, 6)
  std::vector<AmbienceEvent> events;             // live events (layers 8, 9, 10)
  std::uint64_t rng = 0;                         // xorshift64 state
  std::array<std::array<float, 3>, 2> pink{};    // pink filter b0, b1, b2 per ear (0 left, 1 right)
  std::array<float, 2> brown{};                  // brown integrator per ear
  std::array<std::array<float, 2>, 2> smooth{};  // one-pole low-pass states per ear
  std::array<std::array<float, 4>, 2> svf{};     // (low, band) of two state-variable filters per ear
  double swell_clock = 0.0;                      // seconds since the current swell began (waves)
  double interval = 9.0;                         // length of the current swell in seconds (waves)
  double countdown = 0.4;                        // seconds until the next event group (thunder: 4.0)
  double event_time = -1.0;                      // seconds into the running thunder clap; negative = none
  double duration = 0.0;                         // length of the running thunder clap
  double clock = 0.0;                            // free-running seconds (seashell, stream)
  double swell_decay = -1.0;  // e^(-(swell_clock - 2.5) / 2.4) past 2.5 s; negative = not yet (waves)
  float swell_strength = 0.85f;
  float pan = 0.5f;       // stereo position of the running thunder clap
  float strength = 1.0f;  // loudness of the running thunder clap

  // The fresh record of ambience bit `index` (0..10) with its fixed seed.
  explicit AmbienceLayer(std::size_t index);
  // The fresh record behind the breath cue's noise.
  static AmbienceLayer breath_noise();

 private:
  struct SeedTag {};
  AmbienceLayer(SeedTag, std::uint64_t seed);
};

// ---- Building blocks ------------------------------------------------------

inline constexpr float AMBIENCE_PI = 3.14159265358979323846f;

// One xorshift64 step (shifts 13, 7, 17); yields a uniform draw in [0, 1)
// with 24 bits.
inline float ambience_draw(std::uint64_t& x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return static_cast<float>(x >> 40) * (1.0f / 16777216.0f);
}

// A white sample in [-1, 1) from one draw.
inline float ambience_white(std::uint64_t& x) { return 2.0f * ambience_draw(x) - 1.0f; }

// Economy pink-noise filter on one white sample; the result carries the
// overall factor 0.16.
inline float pink_step(std::array<float, 3>& b, float w) {
  b[0] = 0.99765f * b[0] + 0.0990460f * w;
  b[1] = 0.963f * b[1] + 0.2965164f * w;
  b[2] = 0.57f * b[2] + 1.0526913f * w;
  return (b[0] + b[1] + b[2] + 0.1848f * w) * 0.16f;
}

// Leaky integrator of white noise.
// (Multiplying by 1 / 1.02 instead of dividing keeps a division's latency out
// of the per-frame chain; the leaky filter keeps the rounding difference to a
// few units in the last place.)
inline float brown_step(float& b, float w) {
  constexpr float INV_1_02 = static_cast<float>(1.0 / 1.02);
  b = (b + 0.02f * w) * INV_1_02;
  return b;
}

// One-pole low-pass with coefficient a.
inline float one_pole(float& y, float x, float a) {
  y = y + (x - y) * a;
  return y;
}

// sin(2 pi x) for x in cycles (|x| < 2^31), to within about 1e-7: a
// polynomial on the reduced argument instead of a library call.
inline float sin_cycles(float x) {
  // Branch-free reduction (phases are random, so branches would mispredict):
  // r in [-0.5, 0.5], then a = |r| folded into [0, 0.25] by symmetry.
  float r = x - static_cast<float>(static_cast<std::int32_t>(x));
  const float half = r < 0.0f ? -0.5f : 0.5f;
  r -= static_cast<float>(static_cast<std::int32_t>(r + half));
  float a = r < 0.0f ? -r : r;
  a = a < 0.5f - a ? a : 0.5f - a;
  const float y = 6.28318530717958647692f * a;
  const float y2 = y * y;
  const float s =
      y * (1.0f +
           y2 * (-1.0f / 6.0f +
                 y2 * (1.0f / 120.0f + y2 * (-1.0f / 5040.0f + y2 * (1.0f / 362880.0f + y2 * (-1.0f / 39916800.0f))))));
  return r < 0.0f ? -s : s;
}

// cos(2 pi x) for x in cycles.
inline float cos_cycles(float x) { return sin_cycles(x + 0.25f); }

// 2 sin(pi fc / 48000) by its series to the 9th power, for |fc| up to 7639 Hz
// (pi fc / 48000 <= 0.5, where the next term is under 1e-10 of the value).
// Branch-free, for loops that vectorise.
inline float svf_tuning_series(float fc) {
  const float x = AMBIENCE_PI * fc / 48000.0f;
  const float x2 = x * x;
  return 2.0f * x *
         (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f)))));
}

// Tuning of the state-variable filter for a centre frequency in Hz:
// 2 sin(pi fc / 48000).
inline float svf_tuning(float fc) {
  const float x = AMBIENCE_PI * fc / 48000.0f;
  if (x > 0.5f || x < -0.5f) return 2.0f * sin_cycles(fc / 96000.0f);
  return svf_tuning_series(fc);
}

// State-variable (Chamberlin) band-pass with tuning F and damping q; returns
// the new band output.
inline float svf_band(float& low, float& band, float x, float F, float q) {
  low = low + F * band;
  const float high = x - low - q * band;
  band = band + F * high;
  return band;
}

// One frame of the breath cue's noise bed: two draws (left, then right), a
// pink sample per ear, each through the record's band-pass (damping 0.5) with
// tuning F. Writes the two band outputs.
void breath_noise_bands(AmbienceLayer& rec, float F, float& left_band, float& right_band);

// One stereo frame of ambience layer `l` (1..10); other indices give silence
// and change nothing.
void render_ambience_frame(AmbienceLayer& layer, unsigned l, float& left, float& right);

// `count` consecutive frames of layer `l` into left[0..count) and
// right[0..count), computed a stretch at a time. Drops and event voices are
// evaluated in closed form from their age, so their samples do not depend on
// how the frames are split into calls (the noise beds are exact recurrences).
void render_ambience_block(AmbienceLayer& layer, unsigned l, float* left, float* right, std::size_t count);

// Whole frames of a duration in seconds, toward zero, saturating (negative or
// not-a-number gives 0).
std::uint32_t ambience_frames(float seconds);

}  // namespace miravel
