#include "audio/synth_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "breath/breath_phase.h"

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
inline double frac(double p) {
  // Phases only grow by less than one cycle per frame; this is p - trunc(p) for p in [0, 2).
  if (p >= 1.0 && p < 2.0) return p - 1.0;
  if (p >= 0.0 && p < 1.0) return p;
  return p - std::trunc(p);
}
inline float frac_f(float p) { return p - std::trunc(p); }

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

double modulation_factor(std::uint64_t mode, double t) {
  switch (mode) {
    case 1: return 0.85 + 0.15 * std::sin(TWO_PI * t / 14.0);
    case 2: {
      const double u = std::fmod(t, 10.0);
      double s = 0.0;
      if (u < 4.0) {
        s = smooth01(std::clamp(u / 4.0, 0.0, 1.0));
      } else {
        s = 1.0 - smooth01(std::clamp((u - 4.0) / 6.0, 0.0, 1.0));
      }
      return 0.3 + 0.7 * s;
    }
    case 3: {
      double y = 0.5 + 0.5 * (0.55 * std::sin(TWO_PI * t / 9.3) + 0.3 * std::sin(TWO_PI * t / 5.7 + 1.0) +
                              0.15 * std::sin(TWO_PI * t / 3.1 + 2.0));
      y = std::clamp(y, 0.0, 1.0);
      return 0.3 + 0.7 * std::pow(y, 1.5);
    }
    default: return 1.0;
  }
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

SynthEngine::SynthEngine() : breath_noise_(AmbienceLayer::breath_noise()) {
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

void SynthEngine::breath_frame(const AudioParams& p, float& amb_l, float& amb_r) {
  glide_step(breath_gain_, breath_rest_, GLIDE_K_FAST);
  // The phase at the current clock, once per frame (the tone and noise below
  // read it at the same clock).
  BreathPhase ph{};
  bool have_phase = false;
  if (p.breath_on) {
    breath_clock_ += FRAME_SECONDS;
    ph = breath_phase_at(p.breath_pattern, breath_clock_);
    have_phase = true;
    if (ph.phase != breath_phase_) {
      const float duration = p.breath_pattern[std::min<std::uint32_t>(ph.phase, 3)];
      if (p.chime && duration > 0.05f) {
        const std::uint64_t kind = ph.phase == 0 ? 3 : ph.phase == 2 ? 4 : 5;
        strikes_.push(StrikeVoice{kind, 0, 1.0, square_or_zero(p.breath_volume) * 0.9f});
      }
      breath_phase_ = ph.phase;
    }
  }
  if (!(breath_gain_ > SILENT_GAIN)) return;

  if (!have_phase) ph = breath_phase_at(p.breath_pattern, breath_clock_);
  const float v = ph.level;
  float tone = 0.0f;
  if (p.breath_guide == 0 || p.breath_guide == 1) {
    const float f = 174.6f * std::exp2(7.0f * v / 12.0f);
    float a = 0.1f;
    if (ph.phase == 0 || ph.phase == 2) a = 0.1f + 0.22f * v;
    else if (ph.phase == 1) a = 0.32f;
    breath_tone_phase_ = frac_f(breath_tone_phase_ + f / 48000.0f);
    partial_phase_[0] = frac_f(partial_phase_[0] + 1.5f * f / 48000.0f);
    partial_phase_[1] = frac_f(partial_phase_[1] + 2.0f * f / 48000.0f);
    constexpr float TWO_PI_F = 2.0f * std::numbers::pi_v<float>;
    tone = (std::sin(TWO_PI_F * breath_tone_phase_) + 0.45f * std::sin(TWO_PI_F * partial_phase_[0]) +
            0.2f * std::sin(TWO_PI_F * partial_phase_[1])) /
           1.65f * a;
  }
  float noise_l = 0.0f;
  float noise_r = 0.0f;
  if (p.breath_guide == 0 || p.breath_guide == 2) {
    float e = 0.0f;
    float fc = 450.0f + 900.0f * v;
    float k = 1.2f;
    if (ph.phase == 0) {
      e = std::pow(std::sin(std::numbers::pi_v<float> * ph.progress), 0.8f);
      fc = 500.0f + 1300.0f * v;
      k = 1.45f;
    } else if (ph.phase == 2) {
      e = std::pow(std::sin(std::numbers::pi_v<float> * ph.progress), 0.8f);
    }
    float band_l = 0.0f;
    float band_r = 0.0f;
    breath_noise_bands(breath_noise_, svf_tuning(fc), band_l, band_r);
    noise_l = k * e * band_l;
    noise_r = k * e * band_r;
  }
  const float level = breath_gain_ * square_or_zero(p.breath_volume);
  amb_l += (tone + noise_l) * level;
  amb_r += (tone + noise_r) * level;
}

void SynthEngine::render_block(const AudioParams& p, std::uint32_t strike_count,
                               std::uint32_t end_count, std::int16_t* out, std::size_t n) {
  const float tail = clamp_f(p.tail, 0.2f, 4.0f);
  const float strike_gain = square_or_zero(p.effect_volume);

  // One-off strikes: the end sound, the test strike and the switch-on strike.
  if (end_count != last_end_count_) {
    last_end_count_ = end_count;
    if (p.end_sound == 1 || p.end_sound == 2)
      strikes_.push(StrikeVoice{p.end_sound, 0, tail, strike_gain});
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

  // Per-frame phase steps of each ear (left, right) and of the pulse.
  std::array<std::array<double, 2>, 2> step{};
  for (std::size_t c = 0; c < 2; ++c) {
    step[c][0] = carriers[c] / 48000.0;
    step[c][1] = (p.music_mode == 0 ? carriers[c] + beat : carriers[c]) / 48000.0;
  }
  const double iso_step = beat / 48000.0;
  std::array<std::size_t, 2> sounding{};
  std::size_t sounding_count = 0;
  for (std::size_t c = 0; c < 2; ++c)
    if (carriers[c] > 0.0) sounding[sounding_count++] = c;
  const bool isochronic = p.music_mode == 1;
  const std::uint64_t modulation = p.modulation;
  float tone_gain_of = -1.0f;  // music gain the cached tone gain was computed from
  float tone_gain = 0.0f;

  // The tones depend on nothing else in the frame, so they are rendered for a
  // stretch of frames first; the rest of each frame then mixes them in.
  constexpr std::size_t CHUNK = 256;
  std::array<float, CHUNK> tone_l{};
  std::array<float, CHUNK> tone_r{};
  const std::size_t frames = n / 2;
  for (std::size_t base = 0; base < frames; base += CHUNK) {
    const std::size_t count = std::min(CHUNK, frames - base);
    for (std::size_t i = 0; i < count; ++i) {
      glide_step(music_gain_, music_rest_, GLIDE_K_FAST);
      mod_clock_ += FRAME_SECONDS;
      if (mod_clock_ > 1000000.0) mod_clock_ = 0.0;
      float tl = 0.0f;
      float tr = 0.0f;
      if (music_gain_ > SILENT_GAIN) {
        float sum_l = 0.0f;
        float sum_r = 0.0f;
        for (std::size_t c = 0; c < sounding_count; ++c) {
          auto& ph = carrier_phase_[sounding[c]];
          ph[0] = frac(ph[0] + step[sounding[c]][0]);
          ph[1] = frac(ph[1] + step[sounding[c]][1]);
          sum_l += static_cast<float>(std::sin(TWO_PI * ph[0]));
          sum_r += static_cast<float>(std::sin(TWO_PI * ph[1]));
        }
        if (music_gain_ != tone_gain_of) {
          tone_gain_of = music_gain_;
          tone_gain = music_gain_ * 0.45f / static_cast<float>(carrier_count);
        }
        float g = tone_gain;
        if (isochronic) {
          iso_phase_ = frac(iso_phase_ + iso_step);
          const double e = 0.5 - 0.5 * std::cos(TWO_PI * iso_phase_);
          g = static_cast<float>(g * smooth01(e));
        }
        const float gw = modulation == 0 ? g : static_cast<float>(g * modulation_factor(modulation, mod_clock_));
        tl = sum_l * gw;
        tr = sum_r * gw;
      }
      tone_l[i] = tl;
      tone_r[i] = tr;
    }

    std::int16_t* o = out + 2 * base;
    if (active_count == 0 && breath_idle && strikes_.empty() && !effects_were_on_) {
      // Only the tones sound: the mix is the tone itself.
      effect_timer_ += static_cast<double>(count);
      for (std::size_t i = 0; i < count; ++i) {
        o[2 * i] = to_sample(soft_limit(tone_l[i]));
        o[2 * i + 1] = to_sample(soft_limit(tone_r[i]));
      }
      continue;
    }
    // Each ambience layer over the stretch, summed in layer order per frame.
    std::array<float, CHUNK> amb_ls{};
    std::array<float, CHUNK> amb_rs{};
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
    for (std::size_t i = 0; i < count; ++i) {
      float amb_l = amb_ls[i];
      float amb_r = amb_rs[i];
      if (!breath_idle) breath_frame(p, amb_l, amb_r);

      effect_timer_ += 1.0;
      if (effects_were_on_ && effect_timer_ >= interval_frames) queue_effect_strike(sound, tail, strike_gain);
      const float strike = strikes_.empty() ? 0.0f : strikes_.render_frame();

      o[2 * i] = to_sample(soft_limit(amb_l + tone_l[i] + strike));
      o[2 * i + 1] = to_sample(soft_limit(amb_r + tone_r[i] + strike));
    }
  }
}

}  // namespace miravel
