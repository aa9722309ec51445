#include "audio/synth_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "audio/synth_math.h"
#include "audio/vector_clones.h"
#include "settings/breath_phase.h"

namespace miravel {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double FRAME_SECONDS = 1.0 / 48000.0;

// Clamp that maps NaN to the lower bound (std::clamp would pass it through).
inline float clamp_f(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}
inline float square_or_zero(float v) { return std::isnan(v) ? 0.0f : v * v; }

inline void glide(float& g, float target, float k) { g = g + (target - g) * k; }

template <typename Rest>
inline void set_glide_target(Rest& rest, float target) {
  if (!(target == rest.target)) {
    rest.target = target;
    rest.settled = false;
  }
}

template <typename Rest>
inline void glide_step(float& g, Rest& rest, float k) {
  if (rest.settled) return;
  const float before = g;
  glide(g, rest.target, k);
  rest.settled = (g == before);
}

double smooth01(double a) { return a * a * (3.0 - 2.0 * a); }

// The 呼吸 modulation (mode 2): 4 s up, 6 s down.
double breathing_modulation(double t) {
  const double u = std::fmod(t, 10.0);
  double s = 0.0;
  if (u < 4.0) {
    s = smooth01(std::clamp(u / 4.0, 0.0, 1.0));
  } else {
    s = 1.0 - smooth01(std::clamp((u - 4.0) / 6.0, 0.0, 1.0));
  }
  return 0.3 + 0.7 * s;
}

// The 海浪 modulation (mode 3) from its sum of three weighted sines:
// y = 0.5 + 0.5 sum within [0, 1], then 0.3 + 0.7 y^1.5.
inline double wave_modulation(double sum) {
  double y = 0.5 + 0.5 * sum;
  y = y < 0.0 ? 0.0 : (y > 1.0 ? 1.0 : y);
  return 0.3 + 0.7 * (y * std::sqrt(y));
}

}  // namespace

float soft_limit(float v) {
  const float a = std::fabs(v);
  if (!(a > 0.7f)) return v;
  const float shaped = 0.7f + 0.3f * std::tanh((a - 0.7f) / 0.3f);
  return v < 0.0f ? -shaped : shaped;
}

std::int16_t to_sample(float v) {
  const float x = v * 32000.0f;
  if (std::isnan(x)) return 0;
  if (x <= -32768.0f) return -32768;
  if (x >= 32767.0f) return 32767;
  return static_cast<std::int16_t>(x);
}

SynthEngine::SynthEngine() : turns_(4), breath_noise_(AmbienceLayer::breath_noise()) {
  layers_.reserve(AMBIENCE_LAYER_COUNT);
  for (std::size_t l = 0; l < AMBIENCE_LAYER_COUNT; ++l) layers_.emplace_back(l);
}

void SynthEngine::queue_effect_strike(std::uint64_t kind, double tail, float gain) {
  strikes_.push(StrikeVoice{kind, 0, tail, gain});
  effect_timer_ = 0.0;
}

void SynthEngine::sync_breath_clock(const AudioParams& p) {
  if (!p.breath_on) return;
  const double e = p.breath_elapsed;
  if (e != last_breath_elapsed_ || std::isnan(e) || std::isnan(last_breath_elapsed_)) {
    last_breath_elapsed_ = e;
    if (std::fabs(breath_clock_ - (e + 0.13)) > 0.25) {
      breath_clock_ = e + 0.13;
      breath_phase_ = 9;
    }
  }
}

namespace {

namespace sm = synth_math;

constexpr float TWO_PI_F = 2.0f * std::numbers::pi_v<float>;
constexpr float PI_F = std::numbers::pi_v<float>;

// p - trunc(p) for a phase that grew by less than one cycle from [0, 1).
inline double wrap_cycle(double p) { return p >= 1.0 ? p - 1.0 : p; }
inline float wrap_cycle(float p) { return p >= 1.0f ? p - 1.0f : p; }

// The single-precision sine and power of the library, evaluated in double
// precision and rounded.
inline float sin_f(float x) { return static_cast<float>(sm::sin_rad_single(static_cast<double>(x))); }
inline float cos_f(float x) { return static_cast<float>(sm::cos_rad_single(static_cast<double>(x))); }

// Breath phases of `count` clock readings: what breath_phase_at gives, with the
// rhythm's arithmetic done for the whole stretch at once when every reading is
// an ordinary time.
MIRAVEL_VECTOR_CLONES
void breath_phases(const std::array<float, 4>& pattern, const double* t, std::size_t count, float* phase,
                   float* progress, float* level) {
  const double d0 = pattern[0] > 0.0f ? pattern[0] : 0.0f;
  const double d1 = pattern[1] > 0.0f ? pattern[1] : 0.0f;
  const double d2 = pattern[2] > 0.0f ? pattern[2] : 0.0f;
  const double d3 = pattern[3] > 0.0f ? pattern[3] : 0.0f;
  const double c = d0 + d1 + d2 + d3;
  // Readings only grow within a stretch, so the first and the last bound them.
  const bool ordinary = count > 0 && c >= 0.5 && t[0] >= 0.0 && t[count - 1] < 0x1p40;
  if (!ordinary) {
    for (std::size_t i = 0; i < count; ++i) {
      const BreathPhase ph = breath_phase_at(pattern, t[i]);
      phase[i] = static_cast<float>(ph.phase);
      progress[i] = ph.progress;
      level[i] = ph.level;
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const double q = t[i] / c;
    double n = sm::round_nearest(q);
    n = n > q ? n - 1.0 : n;  // floor
    double r = t[i] - c * n;
    r = r > 0.0 ? r : 0.0;
    const bool in0 = r < d0;
    const double r1 = r - d0;
    const bool in1 = r1 < d1;
    const double r2 = r1 - d1;
    const bool in2 = r2 < d2;
    const double r3 = r2 - d2;
    const double ph = in0 ? 0.0 : in1 ? 1.0 : in2 ? 2.0 : 3.0;
    const double rest = in0 ? r : in1 ? r1 : in2 ? r2 : r3;
    const double dur = in0 ? d0 : in1 ? d1 : in2 ? d2 : d3;
    const double share = rest / (dur > 0.0 ? dur : 1.0);
    const float prog = dur > 0.0 ? static_cast<float>(share < 0.0 ? 0.0 : (share > 1.0 ? 1.0 : share)) : 1.0f;
    const float half_cos = 0.5f * cos_f(PI_F * prog);
    phase[i] = static_cast<float>(ph);
    progress[i] = prog;
    level[i] = in0 ? 0.5f - half_cos : in1 ? 1.0f : in2 ? 0.5f + half_cos : 0.0f;
  }
}

}  // namespace

MIRAVEL_VECTOR_CLONES
std::size_t SynthEngine::render_breath(const AudioParams& p, std::size_t count, float* amb_l, float* amb_r,
                                       Chime* chimes) {
  // Gains and clock readings first: neither depends on the sound.
  std::array<float, CHUNK> gain;
  std::array<double, CHUNK> clock{};
  std::size_t audible = 0;
  for (std::size_t i = 0; i < count; ++i) {
    glide_step(breath_gain_, breath_rest_, GLIDE_K_FAST);
    if (p.breath_on) breath_clock_ += FRAME_SECONDS;
    clock[i] = breath_clock_;
    gain[i] = breath_gain_;
    audible += breath_gain_ > SILENT_GAIN;
  }
  std::array<float, CHUNK> phase;  // 0 to 3
  std::array<float, CHUNK> progress;
  std::array<float, CHUNK> level;
  if (p.breath_on || audible > 0)
    breath_phases(p.breath_pattern, clock.data(), count, phase.data(), progress.data(), level.data());

  // Phase changes, each with its chime.
  std::size_t chime_count = 0;
  if (p.breath_on) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto ph = static_cast<std::uint32_t>(phase[i]);
      if (ph == breath_phase_) continue;
      const float duration = p.breath_pattern[std::min<std::uint32_t>(ph, 3)];
      if (p.chime && duration > 0.05f) {
        const std::uint64_t kind = ph == 0 ? 3 : ph == 2 ? 4 : 5;
        chimes[chime_count++] = Chime{i, StrikeVoice{kind, 0, 1.0, square_or_zero(p.breath_volume) * 0.9f}};
      }
      breath_phase_ = ph;
    }
  }
  const bool with_tone = p.breath_guide == 0 || p.breath_guide == 1;
  const bool with_noise = p.breath_guide == 0 || p.breath_guide == 2;
  if (audible == 0 || !(with_tone || with_noise)) return chime_count;

  std::array<float, CHUNK> sound_l{};
  std::array<float, CHUNK> sound_r{};
  if (with_tone) {
    std::array<float, CHUNK> amp;
    std::array<std::array<float, CHUNK>, 3> step;
    for (std::size_t i = 0; i < count; ++i) {
      const float v = level[i];
      const float f = 174.6f * static_cast<float>(sm::exp2_unit_single(static_cast<double>(7.0f * v / 12.0f)));
      const bool moving = static_cast<int>(phase[i] == 0.0f) | static_cast<int>(phase[i] == 2.0f);
      amp[i] = moving ? 0.1f + 0.22f * v : phase[i] == 1.0f ? 0.32f : 0.1f;
      step[0][i] = f / 48000.0f;
      step[1][i] = 1.5f * f / 48000.0f;
      step[2][i] = 2.0f * f / 48000.0f;
    }
    // The phases advance only in audible frames.
    std::array<std::array<float, CHUNK>, 3> arg;
    float p0 = breath_tone_phase_, p1 = partial_phase_[0], p2 = partial_phase_[1];
    for (std::size_t i = 0; i < count; ++i) {
      if (gain[i] > SILENT_GAIN) {
        p0 = wrap_cycle(p0 + step[0][i]);
        p1 = wrap_cycle(p1 + step[1][i]);
        p2 = wrap_cycle(p2 + step[2][i]);
      }
      arg[0][i] = TWO_PI_F * p0;
      arg[1][i] = TWO_PI_F * p1;
      arg[2][i] = TWO_PI_F * p2;
    }
    breath_tone_phase_ = p0;
    partial_phase_ = {p1, p2};
    for (std::size_t i = 0; i < count; ++i) {
      const float tone = (sin_f(arg[0][i]) + 0.45f * sin_f(arg[1][i]) + 0.2f * sin_f(arg[2][i])) / 1.65f * amp[i];
      sound_l[i] = tone;
      sound_r[i] = tone;
    }
  }
  if (with_noise) {
    std::array<float, CHUNK> env;
    std::array<float, CHUNK> tuning;
    std::array<double, CHUNK> base;
    for (std::size_t i = 0; i < count; ++i) {
      // The sine of pi can round below 0, whose power is not a number.
      const float s = std::max(sin_f(PI_F * progress[i]), 0.0f);
      base[i] = static_cast<double>(s);
    }
    for (std::size_t i = 0; i < count; ++i) base[i] = sm::pow_unit_single(base[i], static_cast<double>(0.8f));
    for (std::size_t i = 0; i < count; ++i) {
      const float v = level[i];
      const bool in = phase[i] == 0.0f;
      const bool swelling = in | (phase[i] == 2.0f);
      const float e = static_cast<float>(base[i]);
      const float fc = in ? 500.0f + 1300.0f * v : 450.0f + 900.0f * v;
      const float k = in ? 1.45f : 1.2f;
      env[i] = swelling ? k * e : k * 0.0f;
      tuning[i] = svf_tuning_series(fc);  // fc <= 1800 Hz
    }
    // The noise record runs only in audible frames.
    // Its state is held in locals over the stretch, so that the recurrences
    // do not pass through memory every frame.
    AmbienceLayer& rec = breath_noise_;
    std::uint64_t rng = rec.rng;
    std::array<float, 3> pink_l = rec.pink[0];
    std::array<float, 3> pink_r = rec.pink[1];
    float low_l = rec.svf[0][0], band_state_l = rec.svf[0][1];
    float low_r = rec.svf[1][0], band_state_r = rec.svf[1][1];
    std::array<float, CHUNK> band_l;
    std::array<float, CHUNK> band_r;
    for (std::size_t i = 0; i < count; ++i) {
      band_l[i] = 0.0f;
      band_r[i] = 0.0f;
      if (!(gain[i] > SILENT_GAIN)) continue;
      const float wl = ambience_white(rng);
      const float wr = ambience_white(rng);
      const float pl = pink_step(pink_l, wl);
      const float pr = pink_step(pink_r, wr);
      band_l[i] = svf_band(low_l, band_state_l, pl, tuning[i], 0.5f);
      band_r[i] = svf_band(low_r, band_state_r, pr, tuning[i], 0.5f);
    }
    rec.rng = rng;
    rec.pink = {pink_l, pink_r};
    rec.svf[0][0] = low_l;
    rec.svf[0][1] = band_state_l;
    rec.svf[1][0] = low_r;
    rec.svf[1][1] = band_state_r;
    for (std::size_t i = 0; i < count; ++i) {
      sound_l[i] += env[i] * band_l[i];
      sound_r[i] += env[i] * band_r[i];
    }
  }
  const float volume = square_or_zero(p.breath_volume);
  for (std::size_t i = 0; i < count; ++i) {
    const float lvl = gain[i] * volume;
    const bool on = gain[i] > SILENT_GAIN;
    const float l = amb_l[i];
    const float r = amb_r[i];
    const float with_l = l + sound_l[i] * lvl;
    const float with_r = r + sound_r[i] * lvl;
    amb_l[i] = on ? with_l : l;
    amb_r[i] = on ? with_r : r;
  }
  return chime_count;
}

void SynthEngine::render_block(const AudioParams& p, std::uint32_t strike_count, std::uint32_t end_count,
                               const EndStrike& end_strike, std::int16_t* out, std::size_t n) {
  const float tail = clamp_f(p.tail, 0.2f, 4.0f);
  const float strike_gain = square_or_zero(p.effect_volume);

  // One-off strikes: the end sound, the test strike and the switch-on strike.
  if (end_count != last_end_count_) {
    last_end_count_ = end_count;
    if (end_strike.sound == 1 || end_strike.sound == 2)
      strikes_.push(
          StrikeVoice{end_strike.sound, 0, clamp_f(end_strike.tail, 0.2f, 4.0f), square_or_zero(end_strike.volume)});
  }
  const std::uint64_t sound = p.effect_sound;
  const bool on = p.effects_on;
  bool was = effects_were_on_;
  if (strike_count != last_strike_count_) {
    last_strike_count_ = strike_count;
    if (sound == 3) {
      was = false;
    } else {
      queue_effect_strike(sound, tail, strike_gain);
      if (on) {
        if (!was) {
          queue_effect_strike(sound, tail, strike_gain);
          was = true;
        }
      } else {
        was = false;
      }
    }
  } else if (on && sound != 3) {
    if (!was) {
      queue_effect_strike(sound, tail, strike_gain);
      was = true;
    }
  } else {
    was = false;
  }
  effects_were_on_ = was;

  // Targets for the whole block.
  const float music_target = (p.music_on && p.music_mode != 3) ? square_or_zero(p.music_volume) : 0.0f;
  const std::array<double, 2> carriers{static_cast<double>(clamp_f(p.carrier_hz, 0.0f, 4000.0f)),
                                       static_cast<double>(clamp_f(p.carrier2_hz, 0.0f, 4000.0f))};
  const int carrier_count = std::max((carriers[0] > 0.0) + (carriers[1] > 0.0), 1);
  const double beat = clamp_f(p.beat_hz, 0.0f, 60.0f);
  const int layer_count = std::max(std::popcount(p.ambience & 0x7FEu), 1);
  const float amb_target = square_or_zero(p.ambience_volume) / (1.0f + 0.18f * static_cast<float>(layer_count - 1));
  const double interval_frames = static_cast<double>(p.effect_interval >= 0.3f ? p.effect_interval : 0.3f) * 48000.0;
  const float breath_target = (p.breath_on && p.breath_guide <= 2) ? 1.0f : 0.0f;
  set_glide_target(music_rest_, music_target);
  set_glide_target(breath_rest_, breath_target);
  // Layers that are silent and resting cost nothing this block.
  std::array<unsigned, AMBIENCE_LAYER_COUNT> active{};
  std::size_t active_count = 0;
  for (unsigned l = 1; l < AMBIENCE_LAYER_COUNT; ++l) {
    set_glide_target(layer_rest_[l], ((p.ambience >> l) & 1u) ? amb_target : 0.0f);
    if (!(layer_rest_[l].settled && !(layer_gain_[l] > SILENT_GAIN))) active[active_count++] = l;
  }
  const bool breath_idle = !p.breath_on && breath_rest_.settled && !(breath_gain_ > SILENT_GAIN);

  sync_breath_clock(p);

  ToneSetup tones;
  for (std::size_t c = 0; c < 2; ++c) {
    tones.step[c][0] = carriers[c] / 48000.0;
    tones.step[c][1] = (p.music_mode == 0 ? carriers[c] + beat : carriers[c]) / 48000.0;
  }
  tones.iso_step = beat / 48000.0;
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t ear = 0; ear < 2; ++ear) fill_turns(turns_[2 * c + ear], tones.step[c][ear]);
  for (std::size_t c = 0; c < 2; ++c)
    if (carriers[c] > 0.0) tones.sounding[tones.sounding_count++] = c;
  tones.carrier_count = static_cast<float>(carrier_count);
  tones.isochronic = p.music_mode == 1;
  tones.modulation = p.modulation;

  // The tones and the breath cue depend on nothing else in the frame, so they
  // are rendered for a stretch of frames first; then the struck voices, frame
  // by frame (the cue's chimes join them in their frame), and the mix.
  std::array<float, CHUNK> tone_l;
  std::array<float, CHUNK> tone_r;
  std::array<float, CHUNK> amb_ls;
  std::array<float, CHUNK> amb_rs;
  std::array<float, CHUNK> strike;
  std::array<Chime, CHUNK> chimes;
  const std::size_t frames = n / 2;
  for (std::size_t base = 0; base < frames; base += CHUNK) {
    const std::size_t count = std::min(CHUNK, frames - base);
    render_tones(tones, count, tone_l.data(), tone_r.data());

    std::int16_t* o = out + 2 * base;
    if (active_count == 0 && breath_idle && strikes_.empty() && !effects_were_on_) {
      // Only the tones sound: the mix is the tone itself.
      effect_timer_ += static_cast<double>(count);
      mix(tone_l.data(), tone_r.data(), o, count);
      continue;
    }
    // Each ambience layer over the stretch, summed in layer order per frame.
    amb_ls.fill(0.0f);
    amb_rs.fill(0.0f);
    for (std::size_t a = 0; a < active_count; ++a) {
      const unsigned l = active[a];
      AmbienceLayer& layer = layers_[l];
      float& g = layer_gain_[l];
      GlideRest& rest = layer_rest_[l];
      // The glide does not depend on the sound, so the gains come first; the
      // layer then renders each run of frames in which it is audible.
      std::array<float, CHUNK> gains;
      for (std::size_t i = 0; i < count; ++i) {
        glide_step(g, rest, GLIDE_K_SLOW);
        gains[i] = g;
      }
      std::array<float, CHUNK> fl;
      std::array<float, CHUNK> fr;
      for (std::size_t i = 0; i < count;) {
        if (!(gains[i] > SILENT_GAIN)) {
          ++i;
          continue;
        }
        std::size_t end = i + 1;
        while (end < count && gains[end] > SILENT_GAIN) ++end;
        render_ambience_block(layer, l, fl.data() + i, fr.data() + i, end - i);
        for (; i < end; ++i) {
          amb_ls[i] += gains[i] * fl[i];
          amb_rs[i] += gains[i] * fr[i];
        }
      }
    }
    const std::size_t chime_count =
        breath_idle ? 0 : render_breath(p, count, amb_ls.data(), amb_rs.data(), chimes.data());

    if (chime_count == 0 && strikes_.empty() && !effects_were_on_) {
      effect_timer_ += static_cast<double>(count);
      strike.fill(0.0f);
    } else {
      std::size_t next_chime = 0;
      for (std::size_t i = 0; i < count; ++i) {
        for (; next_chime < chime_count && chimes[next_chime].frame == i; ++next_chime)
          strikes_.push(chimes[next_chime].voice);
        effect_timer_ += 1.0;
        if (effects_were_on_ && effect_timer_ >= interval_frames) queue_effect_strike(sound, tail, strike_gain);
        strike[i] = strikes_.empty() ? 0.0f : strikes_.render_frame();
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      amb_ls[i] = amb_ls[i] + tone_l[i] + strike[i];
      amb_rs[i] = amb_rs[i] + tone_r[i] + strike[i];
    }
    mix(amb_ls.data(), amb_rs.data(), o, count);
  }
}

void SynthEngine::fill_turns(TurnTable& t, double step) {
  if (t.step == step) return;
  t.step = step;
  for (std::size_t k = 1; k <= CHUNK; ++k) {
    // Whole turns are dropped before the angle is formed.
    const double turns = static_cast<double>(k) * step;
    const double a = TWO_PI * (turns - sm::round_nearest(turns));
    t.sin[k - 1] = sm::sin_rad(a);
    t.cos[k - 1] = sm::cos_rad(a);
  }
}

MIRAVEL_VECTOR_CLONES
void SynthEngine::render_tones(const ToneSetup& s, std::size_t count, float* tl, float* tr) {
  // The clocks, the glide and the phases step frame by frame; the sines and
  // the modulation are then evaluated for the whole stretch.
  std::array<double, CHUNK> t;
  std::array<float, CHUNK> gain;
  std::array<std::array<double, CHUNK>, 4> arg;  // 2 pi x phase, [sounding carrier][ear]
  std::array<double, CHUNK> iso_arg;
  std::array<std::array<double, 2>, 2> before{};  // phases before the stretch, [sounding carrier][ear]
  for (std::size_t c = 0; c < s.sounding_count; ++c) before[c] = carrier_phase_[s.sounding[c]];
  std::size_t audible = 0;
  for (std::size_t i = 0; i < count; ++i) {
    glide_step(music_gain_, music_rest_, GLIDE_K_FAST);
    mod_clock_ += FRAME_SECONDS;
    if (mod_clock_ > 1000000.0) mod_clock_ = 0.0;
    t[i] = mod_clock_;
    gain[i] = music_gain_;
    audible += music_gain_ > SILENT_GAIN;
  }
  if (audible == 0) {
    std::fill(tl, tl + count, 0.0f);
    std::fill(tr, tr + count, 0.0f);
    return;
  }
  if (audible == count) {
    // The phases advance in every frame: the four run side by side (a carrier
    // that does not sound keeps its phase), and only the iso pulse needs its
    // angle per frame.
    std::array<double, 4> ph;
    std::array<double, 4> st{};
    for (std::size_t c = 0; c < 2; ++c) ph[2 * c] = carrier_phase_[c][0], ph[2 * c + 1] = carrier_phase_[c][1];
    for (std::size_t c = 0; c < s.sounding_count; ++c) {
      st[2 * s.sounding[c]] = s.step[s.sounding[c]][0];
      st[2 * s.sounding[c] + 1] = s.step[s.sounding[c]][1];
    }
    for (std::size_t i = 0; i < count; ++i)
      for (std::size_t k = 0; k < 4; ++k) ph[k] = wrap_cycle(ph[k] + st[k]);
    for (std::size_t c = 0; c < 2; ++c) carrier_phase_[c] = {ph[2 * c], ph[2 * c + 1]};
    double iso = iso_phase_;
    if (s.isochronic) {
      for (std::size_t i = 0; i < count; ++i) {
        iso = wrap_cycle(iso + s.iso_step);
        iso_arg[i] = TWO_PI * iso;
      }
      iso_phase_ = iso;
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      if (gain[i] > SILENT_GAIN) {
        for (std::size_t c = 0; c < s.sounding_count; ++c) {
          auto& ph = carrier_phase_[s.sounding[c]];
          ph[0] = wrap_cycle(ph[0] + s.step[s.sounding[c]][0]);
          ph[1] = wrap_cycle(ph[1] + s.step[s.sounding[c]][1]);
          arg[2 * c][i] = TWO_PI * ph[0];
          arg[2 * c + 1][i] = TWO_PI * ph[1];
        }
        if (s.isochronic) iso_phase_ = wrap_cycle(iso_phase_ + s.iso_step);
      } else {
        for (std::size_t c = 0; c < s.sounding_count; ++c) arg[2 * c][i] = arg[2 * c + 1][i] = 0.0;
      }
      iso_arg[i] = TWO_PI * iso_phase_;
    }
  }

  std::array<float, CHUNK> sum_l{};
  std::array<float, CHUNK> sum_r{};
  if (audible == count) {
    // Every frame sounds: each phase is the one before the stretch plus whole
    // steps, and its sine comes from the turn table.
    for (std::size_t c = 0; c < s.sounding_count; ++c) {
      for (std::size_t ear = 0; ear < 2; ++ear) {
        const TurnTable& tt = turns_[2 * s.sounding[c] + ear];
        const double a = TWO_PI * before[c][ear];
        const double sa = sm::sin_rad(a);
        const double ca = sm::cos_rad(a);
        float* sum = ear == 0 ? sum_l.data() : sum_r.data();
        const double* ts = tt.sin.data();
        const double* tc = tt.cos.data();
        for (std::size_t i = 0; i < count; ++i) sum[i] += static_cast<float>(sa * tc[i] + ca * ts[i]);
      }
    }
  } else {
    for (std::size_t c = 0; c < s.sounding_count; ++c) {
      const double* al = arg[2 * c].data();
      const double* ar = arg[2 * c + 1].data();
      for (std::size_t i = 0; i < count; ++i) {
        sum_l[i] += static_cast<float>(sm::sin_rad(al[i]));
        sum_r[i] += static_cast<float>(sm::sin_rad(ar[i]));
      }
    }
  }
  // Gain of each frame: the glided gain shared by the carriers, the pulse,
  // then the modulation.
  std::array<float, CHUNK> g;
  for (std::size_t i = 0; i < count; ++i) g[i] = gain[i] * 0.45f / s.carrier_count;
  if (s.isochronic) {
    for (std::size_t i = 0; i < count; ++i) {
      const double e = 0.5 - 0.5 * sm::cos_rad(iso_arg[i]);
      g[i] = static_cast<float>(g[i] * smooth01(e));
    }
  }
  switch (s.modulation) {
    case 0: break;
    case 1:
      for (std::size_t i = 0; i < count; ++i)
        g[i] = static_cast<float>(g[i] * (0.85 + 0.15 * sm::sin_rad(TWO_PI * t[i] / 14.0)));
      break;
    case 2:
      for (std::size_t i = 0; i < count; ++i) g[i] = static_cast<float>(g[i] * breathing_modulation(t[i]));
      break;
    case 3:
      if (t[count - 1] >= t[0] && t[count - 1] - t[0] < 0.01) {
        // The three sines are taken at the first frame, and each later frame
        // adds its small angle from there (|d| < 0.011, so short series are exact).
        constexpr double PERIOD[3] = {9.3, 5.7, 3.1};
        constexpr double OFFSET[3] = {0.0, 1.0, 2.0};
        constexpr double WEIGHT[3] = {0.55, 0.3, 0.15};
        std::array<double, CHUNK> sum{};
        for (std::size_t j = 0; j < 3; ++j) {
          const double a0 = TWO_PI * t[0] / PERIOD[j] + OFFSET[j];
          const double sa = sm::sin_rad(a0);
          const double ca = sm::cos_rad(a0);
          const double w = WEIGHT[j];
          const double rate = TWO_PI / PERIOD[j];
          for (std::size_t i = 0; i < count; ++i) {
            const double d = (t[i] - t[0]) * rate;
            const double z = d * d;
            const double sd = d + d * (z * (-1.0 / 6.0 + z * (1.0 / 120.0 - z * (1.0 / 5040.0))));
            const double cd = 1.0 + z * (-0.5 + z * (1.0 / 24.0 - z * (1.0 / 720.0)));
            sum[i] = sum[i] + w * (sa * cd + ca * sd);
          }
        }
        for (std::size_t i = 0; i < count; ++i) g[i] = static_cast<float>(g[i] * wave_modulation(sum[i]));
        break;
      }
      for (std::size_t i = 0; i < count; ++i) {
        const double sum = 0.55 * sm::sin_rad(TWO_PI * t[i] / 9.3) + 0.3 * sm::sin_rad(TWO_PI * t[i] / 5.7 + 1.0) +
                           0.15 * sm::sin_rad(TWO_PI * t[i] / 3.1 + 2.0);
        g[i] = static_cast<float>(g[i] * wave_modulation(sum));
      }
      break;
    default: break;  // no such modulation: the factor is 1
  }
  for (std::size_t i = 0; i < count; ++i) {
    const bool on = gain[i] > SILENT_GAIN;
    tl[i] = on ? sum_l[i] * g[i] : 0.0f;
    tr[i] = on ? sum_r[i] * g[i] : 0.0f;
  }
}

MIRAVEL_VECTOR_CLONES
void SynthEngine::mix(const float* left, const float* right, std::int16_t* out, std::size_t count) {
  // Values within the limiter's linear range go straight to samples; the
  // rest (and anything not a number) take the full path.
  bool beyond = false;
  for (std::size_t i = 0; i < count; ++i) {
    const float l = left[i];
    const float r = right[i];
    const bool lin_l = std::fabs(l) <= 0.7f;
    const bool lin_r = std::fabs(r) <= 0.7f;
    beyond |= !(lin_l && lin_r);
    out[2 * i] = static_cast<std::int16_t>(static_cast<std::int32_t>((lin_l ? l : 0.0f) * 32000.0f));
    out[2 * i + 1] = static_cast<std::int16_t>(static_cast<std::int32_t>((lin_r ? r : 0.0f) * 32000.0f));
  }
  if (!beyond) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (!(std::fabs(left[i]) <= 0.7f)) out[2 * i] = to_sample(soft_limit(left[i]));
    if (!(std::fabs(right[i]) <= 0.7f)) out[2 * i + 1] = to_sample(soft_limit(right[i]));
  }
}

}  // namespace miravel
