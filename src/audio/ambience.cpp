#include "audio/ambience.h"

#include "audio/draw_ahead.h"
#include "audio/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace miravel {

namespace {

constexpr double DT = 1.0 / 48000.0;
constexpr float TWO_PI = 2.0f * AMBIENCE_PI;

constexpr double PI_D = 3.14159265358979323846;

// sin(2 pi x) of a double argument in cycles, reduced in double first.
float sin_cycles_d(double x) {
  const double r = x - static_cast<double>(static_cast<std::int64_t>(x));
  return sin_cycles(static_cast<float>(r));
}

// ---- Rain drops -------------------------------------------------------------

struct DropKind {
  std::size_t cap;
  float chance;
  float freq_base, freq_span;
  float decay_base, decay_span;
  float amp_base, amp_span;
  bool falling_pitch;
};

constexpr DropKind RAIN_DROPS{RAIN_DROP_CAP, 0.00054166664f, 1700.0f, 3300.0f, 140.0f, 220.0f, 0.04f, 0.2f, true};
constexpr DropKind HEAVY_RAIN_DROPS{
    HEAVY_RAIN_DROP_CAP, 0.0054166666f, 1500.0f, 3500.0f, 200.0f, 300.0f, 0.02f, 0.12f, false};

// ---- Layers -----------------------------------------------------------------

void pink_layer(AmbienceLayer& L, float& left, float& right) {
  const float wl = ambience_white(L.rng);
  const float wr = ambience_white(L.rng);
  left = pink_step(L.pink[0], wl) * 0.58f;
  right = pink_step(L.pink[1], wr) * 0.58f;
}

void brown_layer(AmbienceLayer& L, float& left, float& right) {
  const float wl = ambience_white(L.rng);
  const float wr = ambience_white(L.rng);
  left = 2.4f * brown_step(L.brown[0], wl);
  right = 2.4f * brown_step(L.brown[1], wr);
}

// The swell's decay e^(-(c - 2.5) / 2.4) is kept by a multiplication per
// frame from its first frame past 2.5 s on, so no library call breaks the
// loop.
const double SWELL_DECAY_STEP = std::exp(-DT / 2.4);

void waves_frame(AmbienceLayer& L, AmbienceDraws& draws, std::array<std::array<float, 3>, 2>& pink,
                 std::array<float, 2>& brown, std::array<std::array<float, 2>, 2>& smooth, float& left, float& right) {
  L.swell_clock += DT;
  if (L.swell_clock > L.interval) {
    L.swell_clock = 0.0;
    L.interval = 7.0 + 5.0 * static_cast<double>(draws.next());
    L.swell_strength = 0.6f + 0.4f * draws.next();
    L.swell_decay = -1.0;
  }
  const float c = static_cast<float>(L.swell_clock);
  float e;
  if (c < 2.5f) {
    const float a = std::clamp(c / 2.5f, 0.0f, 1.0f);
    e = a * a * (3.0f - 2.0f * a);
  } else {
    if (L.swell_decay < 0.0) L.swell_decay = std::exp(-(static_cast<double>(c) - 2.5) / 2.4);
    else L.swell_decay *= SWELL_DECAY_STEP;
    e = static_cast<float>(L.swell_decay);
  }
  const float s = 0.12f + 0.88f * L.swell_strength * e;
  float out[2];
  for (int ear = 0; ear < 2; ++ear) {
    const float b = brown_step(brown[ear], draws.white());
    const float p = pink_step(pink[ear], draws.white());
    const float lo = one_pole(smooth[ear][0], p, 0.06f);
    const float hi = p - one_pole(smooth[ear][1], p, 0.25f);
    out[ear] = s * (1.4f * lo + 1.32f * b) + 0.55f * s * s * hi;
  }
  left = out[0];
  right = out[1];
}

void waves_block(AmbienceLayer& L, float* left, float* right, std::size_t count) {
  AmbienceDraws draws(L.rng);
  auto pink = L.pink;
  auto brown = L.brown;
  auto smooth = L.smooth;
  for (std::size_t i = 0; i < count; ++i) waves_frame(L, draws, pink, brown, smooth, left[i], right[i]);
  L.rng = draws.state();
  L.pink = pink;
  L.brown = brown;
  L.smooth = smooth;
}

void seashell_layer(AmbienceLayer& L, float& left, float& right) {
  L.clock += DT;
  // sin(h / 11 + phi) and sin(h / 7.3 + psi) with h = 2 pi clock, in cycles.
  float out[2];
  for (int ear = 0; ear < 2; ++ear) {
    const float p = pink_step(L.pink[ear], ambience_white(L.rng));
    const double phi = ear == 0 ? 0.0 : 1.0 / (2.0 * PI_D);
    const double psi = ear == 0 ? 0.0 : 0.8 / (2.0 * PI_D);
    const float m = 1.0f + 0.05f * sin_cycles_d(L.clock / 11.0 + phi);
    auto& st = L.svf[ear];
    const float b380 = svf_band(st[0], st[1], p, svf_tuning(380.0f * m), 0.1f);
    const float b1050 = svf_band(st[2], st[3], p, svf_tuning(1050.0f * m), 0.16f);
    const float level = 0.7f + 0.3f * sin_cycles_d(L.clock / 7.3 + psi);
    out[ear] = (0.55f * b380 + 0.3f * b1050) * level;
  }
  left = out[0];
  right = out[1];
}

void thunder_layer(AmbienceLayer& L, float& left, float& right) {
  if (L.event_time < 0.0) {
    L.countdown -= DT;
    if (L.countdown > 0.0) {
      left = 0.0f;
      right = 0.0f;
      return;
    }
    L.countdown = 14.0 + 26.0 * static_cast<double>(ambience_draw(L.rng));
    L.duration = 4.0 + 5.0 * static_cast<double>(ambience_draw(L.rng));
    L.pan = 0.2f + 0.6f * ambience_draw(L.rng);
    L.strength = 0.6f + 0.4f * ambience_draw(L.rng);
    L.event_time = DT;
  } else {
    L.event_time += DT;
  }
  const float y = static_cast<float>(L.event_time);
  const float D = static_cast<float>(L.duration);
  const float crack_env = L.event_time < 0.6 ? std::exp(-16.0f * y) : 0.0f;
  const float yd = y / D;
  const float swell_in = std::min(y / 0.35f, 1.0f);
  const float rumble = (1.0f - yd * yd * yd * yd) * std::exp(-std::max(y - 0.35f, 0.0f) / (0.33f * D)) * swell_in *
                       swell_in * (0.65f + 0.35f * std::sin(2.0f * std::sin(TWO_PI * 0.4f * y) + TWO_PI * 1.3f * y));
  float out[2];
  for (int ear = 0; ear < 2; ++ear) {
    const float w = ambience_white(L.rng);
    const float b = brown_step(L.brown[ear], ambience_white(L.rng));
    float& q = L.smooth[ear][0];
    float& k = L.smooth[ear][1];
    q = q + (2.4f * b - q) * 0.03f;
    k = k + (w - k) * 0.3f;
    const float crack = w - k;
    const float g = ear == 0 ? 1.5f - L.pan : L.pan + 0.5f;
    out[ear] = L.strength * (3.6f * rumble * q + 0.45f * crack_env * crack) * g;
  }
  left = out[0];
  right = out[1];
  if (y > D) L.event_time = -1.0;
}

// ---- Whole stretches of frames -------------------------------------------------
//
// The slow sines of the seashell and the stream depend on nothing but the
// clock, so they are computed for a stretch of frames in loops the compiler
// can vectorise; the noise and the filters then run with their states in
// registers. Every value is computed with the same operations as frame by
// frame.

constexpr std::size_t STRETCH = 64;

// sin_cycles_d for 0 <= x < 2^31: the same reduction through a 32-bit integer.
inline float sin_cycles_small(double x) {
  const double r = x - static_cast<double>(static_cast<std::int32_t>(x));
  return sin_cycles(static_cast<float>(r));
}

// Clocks after which a 32-bit reduction of the slow phases no longer holds.
constexpr double SMALL_CLOCK_LIMIT = 1.0e8;

// Steps the layer's free-running clock over the n frames of a stretch into
// clock[]. Past SMALL_CLOCK_LIMIT the stretch forms no longer hold: then the
// layer clock is left alone and false is returned, so the caller renders the
// stretch frame by frame.
bool advance_stretch_clock(AmbienceLayer& L, double* clock, std::size_t n) {
  double c = L.clock;
  for (std::size_t i = 0; i < n; ++i) {
    c += DT;
    clock[i] = c;
  }
  if (!(c < SMALL_CLOCK_LIMIT)) return false;
  L.clock = c;
  return true;
}

MIRAVEL_VECTOR_CLONES
void seashell_block(AmbienceLayer& L, float* left, float* right, std::size_t count) {
  constexpr double PHI = 1.0 / (2.0 * PI_D);
  constexpr double PSI = 0.8 / (2.0 * PI_D);
  double clock[STRETCH];
  float fa[2][STRETCH], fb[2][STRETCH], level[2][STRETCH];
  for (std::size_t base = 0; base < count; base += STRETCH) {
    const std::size_t n = std::min(STRETCH, count - base);
    if (!advance_stretch_clock(L, clock, n)) {
      for (std::size_t i = 0; i < n; ++i) seashell_layer(L, left[base + i], right[base + i]);
      continue;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const float m = 1.0f + 0.05f * sin_cycles_small(clock[i] / 11.0 + 0.0);
      fa[0][i] = svf_tuning_series(380.0f * m);
      fb[0][i] = svf_tuning_series(1050.0f * m);
      level[0][i] = 0.7f + 0.3f * sin_cycles_small(clock[i] / 7.3 + 0.0);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const float m = 1.0f + 0.05f * sin_cycles_small(clock[i] / 11.0 + PHI);
      fa[1][i] = svf_tuning_series(380.0f * m);
      fb[1][i] = svf_tuning_series(1050.0f * m);
      level[1][i] = 0.7f + 0.3f * sin_cycles_small(clock[i] / 7.3 + PSI);
    }
    std::uint64_t rng = L.rng;
    auto pl = L.pink[0], pr = L.pink[1];
    auto sl = L.svf[0], sr = L.svf[1];
    for (std::size_t i = 0; i < n; ++i) {
      const float p0 = pink_step(pl, ambience_white(rng));
      const float a0 = svf_band(sl[0], sl[1], p0, fa[0][i], 0.1f);
      const float b0 = svf_band(sl[2], sl[3], p0, fb[0][i], 0.16f);
      left[base + i] = (0.55f * a0 + 0.3f * b0) * level[0][i];
      const float p1 = pink_step(pr, ambience_white(rng));
      const float a1 = svf_band(sr[0], sr[1], p1, fa[1][i], 0.1f);
      const float b1 = svf_band(sr[2], sr[3], p1, fb[1][i], 0.16f);
      right[base + i] = (0.55f * a1 + 0.3f * b1) * level[1][i];
    }
    L.rng = rng;
    L.pink[0] = pl;
    L.pink[1] = pr;
    L.svf[0] = sl;
    L.svf[1] = sr;
  }
}

// ---- Drops and event voices in closed form ------------------------------------
//
// A drop or an event voice is evaluated from its age alone: the phase and the
// envelope of a frame are closed forms in the age, computed relative to the
// start of the segment of 64 ages that holds the frame (segment constants in
// double precision, offsets within the segment in single precision). So a
// voice's sample at a given age does not depend on how calls split the frames,
// and the per-frame work is branch-free arithmetic the compiler vectorises.
//
// A layer with voices renders a stretch of frames in two passes. The first
// runs frame by frame: the noise bed into the output and the births, which
// need the number of live voices at each frame (known ahead, since every
// voice's last frame follows from its age and length). The second adds every
// voice over its frames of the stretch in list order, so each frame sums the
// bed and the voices in the same order as frame by frame.

constexpr std::uint32_t SEGMENT = 64;
constexpr std::size_t VOICE_STRETCH = 256;

inline double frac_d(double x) { return x - std::trunc(x); }

// env[i] = e^(-rate x (base + i) / 48000) for i in [0, end), end <= SEGMENT.
MIRAVEL_VECTOR_CLONES
void decay_segment(double rate, std::uint32_t base, std::uint32_t end, float* env) {
  const double r = std::exp(-rate / 48000.0);
  double pw[8];
  pw[0] = 1.0;
  for (int j = 1; j < 8; ++j) pw[j] = pw[j - 1] * r;
  const double r8 = pw[7] * r;
  double eb = std::exp(-rate * static_cast<double>(base) / 48000.0);
  for (std::uint32_t b = 0; b < end; b += 8) {
    for (int j = 0; j < 8; ++j) env[b + j] = static_cast<float>(eb * pw[j]);
    eb *= r8;
  }
}

// right[k] += v[i0 + k] x gain_r, left[k] += v[i0 + k] x gain_l over one piece
// of a segment.
inline void add_panned(const float* v, std::uint32_t i0, std::uint32_t i1, float* __restrict__ left,
                       float* __restrict__ right, float gain_l, float gain_r) {
  const float* __restrict__ src = v + i0;
  const std::size_t n = i1 - i0;
  for (std::size_t k = 0; k < n; ++k) {
    right[k] += src[k] * gain_r;
    left[k] += src[k] * gain_l;
  }
}

// Calls body(base, i0, i1, out) for each segment piece of the ages
// [age, age + m), out being the output offset of age base + i0.
template <typename Body>
void for_each_segment(std::uint32_t age, std::size_t m, Body body) {
  std::size_t out = 0;
  while (out < m) {
    const std::uint32_t base = age & ~(SEGMENT - 1);
    const std::uint32_t i0 = age - base;
    const std::uint32_t i1 = static_cast<std::uint32_t>(std::min<std::size_t>(SEGMENT, i0 + (m - out)));
    body(base, i0, i1, out);
    out += i1 - i0;
    age += i1 - i0;
  }
}

// The last age at which a drop of this decay sounds: the first age whose
// envelope e^(-decay t) is at or below 0.002.
std::uint32_t drop_last_age(float decay) {
  if (std::isnan(decay)) return 0;
  if (!(decay > 0.0f)) return DROP_NEVER_ENDS;
  const double k = decay;
  const auto ended = [k](double n) { return static_cast<float>(std::exp(-k * n / 48000.0)) <= 0.002f; };
  double n = std::ceil(std::log(500.0) * 48000.0 / k);
  if (!(n < 4.0e9)) return DROP_NEVER_ENDS;
  while (n > 0.0 && ended(n - 1.0)) n -= 1.0;
  while (!ended(n)) n += 1.0;
  return static_cast<std::uint32_t>(n);
}

void ready_drop(RainDrop& d, bool falling) {
  if (d.ready) return;
  d.last_age = drop_last_age(d.decay);
  d.ready = true;
  if (falling) return;
  const double r = std::exp(-static_cast<double>(d.decay) / 48000.0);
  const double w = 2.0 * PI_D * static_cast<double>(d.freq) / 48000.0;
  const double step_re = r * std::cos(w);
  const double step_im = r * std::sin(w);
  double re = 1.0;
  double im = 0.0;
  for (std::uint32_t k = 0; k < SEGMENT; ++k) {
    d.turn_re[k] = static_cast<float>(re);
    d.turn_im[k] = static_cast<float>(im);
    const double t = re * step_re - im * step_im;
    im = re * step_im + im * step_re;
    re = t;
  }
  d.whole_re = re;
  d.whole_im = im;
  d.segment_re = 1.0;
  d.segment_im = 0.0;
  d.segment = 0;
}

// Frames the drop still sounds, counting this one (at least 1: a drop is
// rendered once before its envelope is looked at).
std::uint64_t drop_frames_left(const RainDrop& d) {
  if (d.last_age == DROP_NEVER_ENDS) return std::numeric_limits<std::uint64_t>::max();
  return d.last_age >= d.age ? std::uint64_t{d.last_age} - d.age + 1 : 1;
}

// Drops add m frames from their age on: v = sin(phase) x e^(-decay t) x amp,
// phase = 2 pi f t, or 2 pi f t (1 - 0.025 decay t) for a pitch that falls as
// the drop dies; right += v pan, left += v (1 - pan).
//
// A drop of steady pitch: v = Im(Z_s x turn_k) x amp at age 64 s + k, Z_s the
// phasor at the start of segment s, advanced once per segment by the whole
// segment's turn (the same multiplications however the frames are split).
MIRAVEL_VECTOR_CLONES
void render_steady_drop(RainDrop& d, float* left, float* right, std::size_t m) {
  const float amp = d.amp;
  const float pan_r = d.pan;
  const float pan_l = 1.0f - d.pan;
  for_each_segment(d.age, m, [&](std::uint32_t base, std::uint32_t i0, std::uint32_t i1, std::size_t out) {
    const std::uint32_t s = base / SEGMENT;
    while (d.segment < s) {
      const double t = d.segment_re * d.whole_re - d.segment_im * d.whole_im;
      d.segment_im = d.segment_re * d.whole_im + d.segment_im * d.whole_re;
      d.segment_re = t;
      ++d.segment;
    }
    const float zr = static_cast<float>(d.segment_re);
    const float zi = static_cast<float>(d.segment_im);
    alignas(16) float v[SEGMENT];
    for (std::uint32_t i = i0; i < i1; ++i) v[i] = (zr * d.turn_im[i] + zi * d.turn_re[i]) * amp;
    add_panned(v, i0, i1, left + out, right + out, pan_l, pan_r);
  });
  d.age += static_cast<std::uint32_t>(m);
}

// A drop whose pitch falls as it dies: the phase is a quadratic in the age,
// the envelope e^(-decay t) a table per segment.
MIRAVEL_VECTOR_CLONES
void render_falling_drop(RainDrop& d, float* left, float* right, std::size_t m) {
  const double f = d.freq;
  const double k = d.decay;
  const float amp = d.amp;
  const float pan_r = d.pan;
  const float pan_l = 1.0f - d.pan;
  for_each_segment(d.age, m, [&](std::uint32_t base, std::uint32_t i0, std::uint32_t i1, std::size_t out) {
    // Cycles at age base + i: x0 + i g - i^2 c.
    const double t0 = static_cast<double>(base) / 48000.0;
    const double x0 = f * t0 * (1.0 - 0.025 * k * t0);
    const double g = f / 48000.0 * (1.0 - 0.05 * k * t0);
    const double c = 0.025 * f * k / (48000.0 * 48000.0);
    const float xf = static_cast<float>(frac_d(x0));
    const float gf = static_cast<float>(g);
    const float cf = static_cast<float>(c);
    alignas(16) float env[SEGMENT];
    alignas(16) float v[SEGMENT];
    decay_segment(k, base, i1, env);
    for (std::uint32_t i = i0; i < i1; ++i) {
      const float fi = static_cast<float>(i);
      v[i] = sin_cycles(xf + fi * (gf - fi * cf)) * env[i] * amp;
    }
    add_panned(v, i0, i1, left + out, right + out, pan_l, pan_r);
  });
  d.age += static_cast<std::uint32_t>(m);
}

void ready_event(AmbienceEvent& ev) {
  if (ev.ready) return;
  const double len = ev.length > 0 ? static_cast<double>(ev.length) : 1.0;
  ev.inv_length = 1.0f / static_cast<float>(len);
  ev.gain_l = std::sqrt(1.0f - ev.pan);
  ev.gain_r = std::sqrt(ev.pan);
  ev.phase0 = ev.phase;
  ev.ready = true;
}

// What a segment of an event voice needs besides its age: the per-frame
// increment f_k = alpha + beta k of the phase (alpha = f0) and the vibrato.
struct EventShape {
  double f0 = 0.0, p = 0.0, beta = 0.0;
  double vib_k = 0.0, vib_start = 0.0;
  float pf = 0.0f;  // param cycles per frame
  float amp = 0.0f, inv_length = 0.0f, gain_l = 0.0f, gain_r = 0.0f;
  std::uint8_t kind = EVENT_BUBBLE;
  bool vibrato = false;
};

// Adds the ages base + i0 .. base + i1 - 1 of the event at left[0], right[0]
// on; returns the phase after the last of them.
MIRAVEL_VECTOR_CLONES
float event_segment(const EventShape& sh, double phase0, std::uint32_t base, std::uint32_t i0, std::uint32_t i1,
                    float* left, float* right) {
  constexpr float INV_RATE = 1.0f / 48000.0f;
  const double f0 = sh.f0;
  const double p = sh.p;
  const double beta = sh.beta;
  const float pf = sh.pf;
  const float amp = sh.amp;
  const float inv_length = sh.inv_length;
  const double nb = static_cast<double>(base);
  // Phase after the frame before this segment, then per j = i + 1 frames.
  const double before = phase0 + (f0 * nb + beta * (nb - 1.0) * nb / 2.0) / 48000.0;
  const float pb = static_cast<float>(frac_d(before + sh.vib_start));
  const float A = static_cast<float>((f0 + beta * nb) / 48000.0);
  const float B = static_cast<float>(beta / 96000.0);
  const float nbf = static_cast<float>(base);
  alignas(16) float x[SEGMENT];
  alignas(16) float v[SEGMENT];
  for (std::uint32_t i = i0; i < i1; ++i) {
    const float j = static_cast<float>(i + 1);
    x[i] = pb + j * (A + (j - 1.0f) * B);
  }
  if (sh.vibrato) {
    const float cb = static_cast<float>(frac_d((nb + 0.5) * p / 48000.0));
    const float kf = static_cast<float>(sh.vib_k);
    for (std::uint32_t i = i0; i < i1; ++i) x[i] -= kf * cos_cycles(cb + static_cast<float>(i) * pf);
  }
  switch (sh.kind) {
    case EVENT_BUBBLE: {
      alignas(16) float env[SEGMENT];
      decay_segment(p, base, i1, env);
      for (std::uint32_t i = i0; i < i1; ++i) {
        const float t = (nbf + static_cast<float>(i)) * INV_RATE;
        v[i] = std::min(t * 500.0f, 1.0f) * sin_cycles(x[i]) * env[i] * amp;
      }
      break;
    }
    case EVENT_CHIRP:
      // Two loops: fused, the compiler gives up on vectorising them.
      for (std::uint32_t i = i0; i < i1; ++i) {
        const float q = (nbf + static_cast<float>(i)) * inv_length;
        v[i] = std::max(sin_cycles(0.5f * q), 0.0f);
      }
      for (std::uint32_t i = i0; i < i1; ++i) v[i] = sin_cycles(x[i]) * (v[i] * std::sqrt(v[i])) * amp;
      break;
    default: {  // croak
      const float cb = static_cast<float>(frac_d(nb * p / 48000.0));
      for (std::uint32_t i = i0; i < i1; ++i) {
        const float q = (nbf + static_cast<float>(i)) * inv_length;
        const float arch = std::max(sin_cycles(0.5f * q), 0.0f);
        const float s1 = sin_cycles(x[i]);
        const float c1 = cos_cycles(x[i]);
        // sin th + 0.5 sin 2th + 0.3 sin 3th
        const float a = s1 + 0.5f * (2.0f * s1 * c1) + 0.3f * (s1 * (3.0f - 4.0f * s1 * s1));
        const float pulse = 0.5f + 0.5f * cos_cycles(cb + static_cast<float>(i) * pf);
        v[i] = std::sqrt(arch) * pulse * pulse * pulse * a * 0.55f * amp;
      }
      break;
    }
  }
  add_panned(v, i0, i1, left, right, sh.gain_l, sh.gain_r);
  return x[i1 - 1];
}

// Adds m frames of the event from its age on. The phase after the frame of age
// n is phase0 + sum over k = 0..n of f_k / 48000, with f_k = alpha + beta k
// (plus 450 sin(2 pi param k / 48000) for a chirp with vibrato): a quadratic
// in n, and for the vibrato K (cos(theta / 2) - cos((n + 1/2) theta)) with
// theta = 2 pi param / 48000 and K = 450 / 48000 / (2 sin(theta / 2)).
void render_event(AmbienceEvent& ev, float* left, float* right, std::size_t m) {
  const double len = ev.length > 0 ? static_cast<double>(ev.length) : 1.0;
  const double f0 = ev.f0;
  const double p = ev.param;
  double beta = 0.0;
  switch (ev.kind) {
    case EVENT_BUBBLE: beta = 5.0 * f0 / 48000.0; break;
    case EVENT_CHIRP: beta = (static_cast<double>(ev.f1) - f0) / len; break;
    default: beta = -0.08 * f0 / len; break;
  }
  const bool vibrato = ev.kind == EVENT_CHIRP && ev.param > 0.0f;
  double vib_k = 0.0;
  double vib_start = 0.0;
  if (vibrato) {
    const double half = PI_D * p / 48000.0;
    vib_k = 450.0 / 48000.0 / (2.0 * std::sin(half));
    vib_start = vib_k * std::cos(half);
  }
  EventShape sh;
  sh.f0 = f0;
  sh.p = p;
  sh.beta = beta;
  sh.vib_k = vib_k;
  sh.vib_start = vib_start;
  sh.pf = static_cast<float>(p / 48000.0);
  sh.amp = ev.amp;
  sh.inv_length = ev.inv_length;
  sh.gain_l = ev.gain_l;
  sh.gain_r = ev.gain_r;
  sh.kind = ev.kind;
  sh.vibrato = vibrato;
  float last_phase = ev.phase;
  for_each_segment(ev.age, m, [&](std::uint32_t base, std::uint32_t i0, std::uint32_t i1, std::size_t out) {
    last_phase = event_segment(sh, ev.phase0, base, i0, i1, left + out, right + out);
  });
  ev.phase = static_cast<float>(frac_d(last_phase));
  ev.age += static_cast<std::uint32_t>(m);
}

// The frame of the stretch at which the event is removed (it then adds nothing):
// after its delay and its remaining frames. `delay` counts from the stretch start.
std::uint64_t event_end_frame(const AmbienceEvent& ev) {
  const std::uint64_t left = ev.age < ev.length ? ev.length - ev.age : 0;
  return std::uint64_t{ev.delay} + left;
}

// An event appended at frame i of a stretch waits its delay from that frame on;
// during the stretch its delay is kept counted from the stretch start.
std::uint32_t delay_from_stretch_start(std::uint32_t delay, std::size_t i) {
  const std::uint64_t d = std::uint64_t{delay} + i;
  return d > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(d);
}

// Second pass over the n frames of a stretch: every event in list order, then
// the ended ones are removed (the others keep their order).
void render_events(std::vector<AmbienceEvent>& events, float* left, float* right, std::size_t n) {
  std::size_t keep = 0;
  for (std::size_t j = 0; j < events.size(); ++j) {
    AmbienceEvent& ev = events[j];
    const std::uint64_t start = ev.delay;
    bool removed = false;
    if (start >= n) {
      ev.delay = static_cast<std::uint32_t>(start - n);
    } else {
      ev.delay = 0;
      const std::uint64_t end = event_end_frame(ev);
      const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(end, n) - start);
      if (m > 0) {
        ready_event(ev);
        render_event(ev, left + start, right + start, m);
      }
      removed = end < n;
    }
    if (!removed) {
      if (keep != j) events[keep] = ev;
      ++keep;
    }
  }
  events.resize(keep);
}

// Rain and heavy rain: hiss (pink above a low-pass), a brown bed and drops.
void rain_block(AmbienceLayer& L, const DropKind& k, float hiss, float lp_a, float bed, float* left, float* right,
                std::size_t count) {
  for (std::size_t base = 0; base < count; base += VOICE_STRETCH) {
    const std::size_t n = std::min(VOICE_STRETCH, count - base);
    float* ol = left + base;
    float* orr = right + base;
    // ends[i]: drops whose last frame is frame i of the stretch.
    std::array<std::uint16_t, VOICE_STRETCH> ends{};
    for (RainDrop& d : L.drops) {
      ready_drop(d, k.falling_pitch);
      const std::uint64_t last = drop_frames_left(d) - 1;
      if (last < n) ++ends[last];
    }
    const std::size_t old = L.drops.size();
    std::array<std::uint16_t, VOICE_STRETCH> born_at;
    std::size_t born = 0;
    std::size_t live = old;
    AmbienceDraws draws(L.rng);
    auto pink = L.pink;
    auto brown = L.brown;
    auto smooth = L.smooth;
    for (std::size_t i = 0; i < n; ++i) {
      float out[2];
      for (int ear = 0; ear < 2; ++ear) {
        const float p = pink_step(pink[ear], draws.white());
        const float b = brown_step(brown[ear], draws.white());
        const float lp = one_pole(smooth[ear][0], p, lp_a);
        out[ear] = hiss * (p - lp) + bed * b;
      }
      ol[i] = out[0];
      orr[i] = out[1];
      if (live < k.cap && draws.next() < k.chance) {
        RainDrop d{};
        d.freq = k.freq_base + k.freq_span * draws.next();
        d.decay = k.decay_base + k.decay_span * draws.next();
        const float ua = draws.next();
        d.amp = k.amp_base + k.amp_span * ua * ua * ua;
        d.pan = draws.next();
        d.age = 0;
        ready_drop(d, k.falling_pitch);
        L.drops.push_back(d);
        born_at[born++] = static_cast<std::uint16_t>(i);
        ++live;
        const std::uint64_t frames = drop_frames_left(d);  // may be "for ever"
        if (frames <= n - i) ++ends[i + frames - 1];
      }
      live -= ends[i];
    }
    L.rng = draws.state();
    L.pink = pink;
    L.brown = brown;
    L.smooth = smooth;
    std::size_t keep = 0;
    for (std::size_t j = 0; j < L.drops.size(); ++j) {
      RainDrop& d = L.drops[j];
      const std::size_t start = j < old ? 0 : born_at[j - old];
      const std::uint64_t frames_left = drop_frames_left(d);
      const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(n - start, frames_left));
      if (k.falling_pitch) render_falling_drop(d, ol + start, orr + start, m);
      else render_steady_drop(d, ol + start, orr + start, m);
      if (m < frames_left) {
        if (keep != j) L.drops[keep] = d;
        ++keep;
      }
    }
    L.drops.resize(keep);
  }
}

constexpr float STREAM_F_A = 0.19603428f;  // 1500 Hz
constexpr float STREAM_F_B = 0.05497095f;  // 420 Hz

MIRAVEL_VECTOR_CLONES
void stream_block(AmbienceLayer& L, float* left, float* right, std::size_t count) {
  constexpr double PHI = 1.7 / (2.0 * PI_D);
  double clock[STRETCH];
  float level[2][STRETCH];
  for (std::size_t base = 0; base < count; base += VOICE_STRETCH) {
    const std::size_t n = std::min(VOICE_STRETCH, count - base);
    float* ol = left + base;
    float* orr = right + base;
    // ends[i]: events removed at frame i of the stretch (still counted by
    // that frame's birth check, which comes first).
    std::array<std::uint16_t, VOICE_STRETCH> ends{};
    for (const AmbienceEvent& ev : L.events) {
      const std::uint64_t e = event_end_frame(ev);
      if (e < n) ++ends[e];
    }
    std::size_t live = L.events.size();
    for (std::size_t piece = 0; piece < n; piece += STRETCH) {
      const std::size_t pn = std::min(STRETCH, n - piece);
      if (advance_stretch_clock(L, clock, pn)) {
        for (std::size_t i = 0; i < pn; ++i) {
          level[0][i] = 0.75f + 0.25f * sin_cycles_small(0.37 * clock[i] + 0.0);
          level[1][i] = 0.75f + 0.25f * sin_cycles_small(0.37 * clock[i] + PHI);
        }
      } else {
        for (std::size_t i = 0; i < pn; ++i) {
          L.clock += DT;
          level[0][i] = 0.75f + 0.25f * sin_cycles_d(0.37 * L.clock + 0.0);
          level[1][i] = 0.75f + 0.25f * sin_cycles_d(0.37 * L.clock + PHI);
        }
      }
      std::uint64_t rng = L.rng;
      auto pl = L.pink[0], pr = L.pink[1];
      auto sl = L.svf[0], sr = L.svf[1];
      for (std::size_t i = 0; i < pn; ++i) {
        const std::size_t f = piece + i;
        const float p0 = pink_step(pl, ambience_white(rng));
        const float a0 = svf_band(sl[0], sl[1], p0, STREAM_F_A, 0.9f);
        const float b0 = svf_band(sl[2], sl[3], p0, STREAM_F_B, 1.2f);
        ol[f] = level[0][i] * (0.55f * a0 + 0.35f * b0);
        const float p1 = pink_step(pr, ambience_white(rng));
        const float a1 = svf_band(sr[0], sr[1], p1, STREAM_F_A, 0.9f);
        const float b1 = svf_band(sr[2], sr[3], p1, STREAM_F_B, 1.2f);
        orr[f] = level[1][i] * (0.55f * a1 + 0.35f * b1);
        if (live < STREAM_EVENT_CAP && ambience_draw(rng) < 0.0009375f) {
          AmbienceEvent ev{};
          ev.f0 = 380.0f + 1100.0f * ambience_draw(rng);
          ev.f1 = ev.f0;
          ev.param = 30.0f + 40.0f * ambience_draw(rng);
          const float ua = ambience_draw(rng);
          ev.amp = 0.03f + 0.09f * ua * ua;
          ev.pan = ambience_draw(rng);
          ev.length = 5760;
          ev.kind = EVENT_BUBBLE;
          ev.delay = delay_from_stretch_start(0, f);
          L.events.push_back(ev);
          ++live;
          const std::uint64_t e = event_end_frame(ev);
          if (e < n) ++ends[e];
        }
        live -= ends[f];
      }
      L.rng = rng;
      L.pink[0] = pl;
      L.pink[1] = pr;
      L.svf[0] = sl;
      L.svf[1] = sr;
    }
    render_events(L.events, ol, orr, n);
  }
}

// A bird song: five draws, then per note three (duration, pitch, gap).
void schedule_song(AmbienceLayer& L, std::size_t frame) {
  L.countdown = 1.0 + 4.0 * static_cast<double>(ambience_draw(L.rng));
  const int type = std::min(static_cast<int>(4.0f * ambience_draw(L.rng)), 3);
  const int notes = std::min(static_cast<int>(6.0f * ambience_draw(L.rng)), 5) + 1;
  const float pan = 0.1f + 0.8f * ambience_draw(L.rng);
  const float base = 0.16f + 0.18f * (0.6f + 0.4f * ambience_draw(L.rng));
  float start = 0.0f;
  for (int i = 0; i < notes; ++i) {
    const float dur = 0.05f + 0.1f * ambience_draw(L.rng);
    const float v = ambience_draw(L.rng);
    AmbienceEvent ev{};
    ev.delay = delay_from_stretch_start(ambience_frames(start), frame);
    ev.length = ambience_frames(dur);
    switch (type) {
      case 0:
        ev.f0 = 4200.0f + 1200.0f * v;
        ev.f1 = 2400.0f + 600.0f * v;
        ev.param = 0.0f;
        break;
      case 1:
        ev.f0 = 2200.0f + 500.0f * v;
        ev.f1 = 3800.0f + 700.0f * v;
        ev.param = 0.0f;
        break;
      case 2:
        ev.f0 = 2800.0f + 800.0f * v;
        ev.f1 = 2900.0f + 800.0f * v;
        ev.param = 25.0f + 15.0f * v;
        break;
      default:
        ev.f0 = 3300.0f + 400.0f * v;
        ev.f1 = ev.f0;
        ev.param = 0.0f;
        break;
    }
    ev.amp = (1.0f - 0.06f * static_cast<float>(i)) * base;
    ev.pan = pan;
    ev.kind = EVENT_CHIRP;
    L.events.push_back(ev);
    start += dur + 0.04f + 0.1f * ambience_draw(L.rng);
  }
}

// A group of frog croaks: six draws, then per croak two (duration, gap).
void schedule_croaks(AmbienceLayer& L, std::size_t frame) {
  L.countdown = 0.5 + 1.7 * static_cast<double>(ambience_draw(L.rng));
  const int croaks = std::min(static_cast<int>(3.0f * ambience_draw(L.rng)), 2) + 1;
  const float pitch = 160.0f + 260.0f * ambience_draw(L.rng);
  const float rate = 14.0f + 14.0f * ambience_draw(L.rng);
  const float pan = 0.1f + 0.8f * ambience_draw(L.rng);
  const float amp = 0.24f + 0.18f * ambience_draw(L.rng);
  float start = 0.0f;
  for (int i = 0; i < croaks; ++i) {
    const float dur = 0.18f + 0.27f * ambience_draw(L.rng);
    AmbienceEvent ev{};
    ev.delay = delay_from_stretch_start(ambience_frames(start), frame);
    ev.length = ambience_frames(dur);
    ev.f0 = pitch;
    ev.f1 = pitch;
    ev.param = rate;
    ev.amp = amp;
    ev.pan = pan;
    ev.kind = EVENT_CROAK;
    L.events.push_back(ev);
    start += dur + 0.1f + 0.1f * ambience_draw(L.rng);
  }
}

// Birds and frogs: no noise bed, only the events scheduled by the countdown.
template <typename Schedule>
void countdown_events_block(AmbienceLayer& L, float* left, float* right, std::size_t count, Schedule schedule) {
  for (std::size_t base = 0; base < count; base += VOICE_STRETCH) {
    const std::size_t n = std::min(VOICE_STRETCH, count - base);
    for (std::size_t i = 0; i < n; ++i) {
      L.countdown -= DT;
      if (L.countdown <= 0.0) schedule(L, i);
      left[base + i] = 0.0f;
      right[base + i] = 0.0f;
    }
    render_events(L.events, left + base, right + base, n);
  }
}

template <typename Frame>
void frames_of(AmbienceLayer& L, float* left, float* right, std::size_t count, Frame frame) {
  for (std::size_t i = 0; i < count; ++i) frame(L, left[i], right[i]);
}

}  // namespace

void render_ambience_block(AmbienceLayer& layer, unsigned l, float* left, float* right, std::size_t count) {
  switch (l) {
    case AMBIENCE_PINK: frames_of(layer, left, right, count, pink_layer); return;
    case AMBIENCE_BROWN: frames_of(layer, left, right, count, brown_layer); return;
    case AMBIENCE_RAIN: rain_block(layer, RAIN_DROPS, 0.95f, 0.1f, 0.432f, left, right, count); return;
    case AMBIENCE_WAVES: waves_block(layer, left, right, count); return;
    case AMBIENCE_SEASHELL: seashell_block(layer, left, right, count); return;
    case AMBIENCE_HEAVY_RAIN: rain_block(layer, HEAVY_RAIN_DROPS, 1.0f, 0.05f, 0.672f, left, right, count); return;
    case AMBIENCE_THUNDER: frames_of(layer, left, right, count, thunder_layer); return;
    case AMBIENCE_STREAM: stream_block(layer, left, right, count); return;
    case AMBIENCE_BIRDS: countdown_events_block(layer, left, right, count, schedule_song); return;
    case AMBIENCE_FROGS: countdown_events_block(layer, left, right, count, schedule_croaks); return;
    default:
      for (std::size_t i = 0; i < count; ++i) left[i] = right[i] = 0.0f;
      return;
  }
}

AmbienceLayer::AmbienceLayer(SeedTag, std::uint64_t seed) : rng(seed) {}

AmbienceLayer::AmbienceLayer(std::size_t index) : rng(AMBIENCE_SEEDS[index < AMBIENCE_LAYER_COUNT ? index : 0]) {
  if (index == AMBIENCE_THUNDER) countdown = 4.0;
  // Room for the usual load up front, so the audio thread rarely allocates.
  if (index == AMBIENCE_RAIN) drops.reserve(RAIN_DROP_CAP);
  if (index == AMBIENCE_HEAVY_RAIN) drops.reserve(HEAVY_RAIN_DROP_CAP);
  if (index == AMBIENCE_STREAM) events.reserve(STREAM_EVENT_CAP);
  if (index == AMBIENCE_BIRDS || index == AMBIENCE_FROGS) events.reserve(32);
}

AmbienceLayer AmbienceLayer::breath_noise() { return AmbienceLayer(SeedTag{}, BREATH_NOISE_SEED); }

std::uint32_t ambience_frames(float seconds) {
  const float f = seconds * 48000.0f;
  if (!(f > 0.0f)) return 0;
  if (f >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(f);
}

void breath_noise_bands(AmbienceLayer& rec, float F, float& left_band, float& right_band) {
  const float wl = ambience_white(rec.rng);
  const float wr = ambience_white(rec.rng);
  const float pl = pink_step(rec.pink[0], wl);
  const float pr = pink_step(rec.pink[1], wr);
  left_band = svf_band(rec.svf[0][0], rec.svf[0][1], pl, F, 0.5f);
  right_band = svf_band(rec.svf[1][0], rec.svf[1][1], pr, F, 0.5f);
}

void render_ambience_frame(AmbienceLayer& layer, unsigned l, float& left, float& right) {
  render_ambience_block(layer, l, &left, &right, 1);
}

}  // namespace miravel
