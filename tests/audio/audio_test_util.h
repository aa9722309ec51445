// Small measuring helpers for rendered audio.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audio/synth_engine.h"

namespace miravel::testutil {

struct Stereo {
  std::vector<float> left, right;  // sample / 32000
};

// Renders exactly `seconds` from `engine` in blocks of at most 2048 frames.
inline Stereo render(SynthEngine& engine, const AudioParams& p, double seconds, std::uint32_t strikes = 0,
                     std::uint32_t ends = 0) {
  Stereo s;
  const auto frames = static_cast<std::size_t>(seconds * 48000.0);
  std::vector<std::int16_t> block(2 * BLOCK_FRAMES);
  while (s.left.size() < frames) {
    const std::size_t now = std::min<std::size_t>(BLOCK_FRAMES, frames - s.left.size());
    engine.render_block(p, strikes, ends, block.data(), 2 * now);
    for (std::size_t i = 0; i < now; ++i) {
      s.left.push_back(block[2 * i] / 32000.0f);
      s.right.push_back(block[2 * i + 1] / 32000.0f);
    }
  }
  return s;
}

// Amplitude of the sine at `hz` in x[from, from + count) (Goertzel, rectangular window).
inline double tone_amplitude(const std::vector<float>& x, std::size_t from, std::size_t count, double hz) {
  const double w = 2.0 * std::numbers::pi * hz / 48000.0;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double s0 = x[from + i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double re = s1 - s2 * std::cos(w);
  const double im = s2 * std::sin(w);
  return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(count);
}

// Frequency in [lo, hi] (steps of `step` Hz) with the largest amplitude.
inline double dominant_frequency(const std::vector<float>& x, std::size_t from, std::size_t count, double lo, double hi,
                                 double step) {
  double best = lo, best_a = -1.0;
  for (double f = lo; f <= hi; f += step) {
    const double a = tone_amplitude(x, from, count, f);
    if (a > best_a) {
      best_a = a;
      best = f;
    }
  }
  return best;
}

inline double peak(const std::vector<float>& x, std::size_t from, std::size_t count) {
  double m = 0.0;
  for (std::size_t i = from; i < from + count && i < x.size(); ++i) m = std::max(m, std::fabs(double(x[i])));
  return m;
}

inline double rms(const std::vector<float>& x, std::size_t from, std::size_t count) {
  double s = 0.0;
  for (std::size_t i = from; i < from + count; ++i) s += double(x[i]) * x[i];
  return std::sqrt(s / static_cast<double>(count));
}

inline std::size_t at(double seconds) { return static_cast<std::size_t>(seconds * 48000.0 + 0.5); }

}  // namespace miravel::testutil
