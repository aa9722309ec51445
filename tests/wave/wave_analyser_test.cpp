/*
 * Checks WaveAnalyser::update against Reference, a double-precision restatement of one analysis
 * step that uses a direct DFT in place of the FFT. Generated windows drive both: stereo sines with
 * an optional phase offset, and xorshift noise. expect_matches then compares the peak, level,
 * every block section and the gain-scaled window. Further tests cover the initial state, silence
 * settling to exact zeros, short windows, NaN and infinite input, ring settings and time steps.
 * The last two tests check fft_2048 against a direct DFT and spot-check analyser_band_bins.
 */
#include "wave/wave_analyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace miravel {
namespace {

using Window = std::vector<StereoFrame>;
constexpr double PI = std::numbers::pi;

// The analysis step written out plainly in double precision, with a direct
// DFT, as the reference the analyser must agree with.
struct Reference {
  // `history` holds newest-first level entries. The two waves hold 64 resampled points each.
  // `peak` starts at the 0.003 floor.
  std::vector<StereoFrame> scaled;
  std::array<double, 64> history{};
  std::array<double, 64> bands{};
  std::array<double, 64> spread{};
  std::array<double, 64> wave_l{}, wave_r{};
  double peak = 0.003, level = 0.0;
  float clock = 0.0f;  // the clock is single precision, as stored

  // NaN and infinite samples become 0, so they act as silence.
  static double s(float v) { return std::isfinite(v) ? v : 0.0; }

  void update(const Window& w, double dt) {
    const std::size_t n = w.size();
    // A NaN step counts as no time. Steps are capped at 0.2 s, so a 1 s step acts as 0.2 s.
    if (std::isnan(dt)) dt = 0;
    dt = std::clamp(dt, 0.0, 0.2);
    const std::size_t c = std::min<std::size_t>(n, 2048);
    double g = 0;
    // `c` is the last 2048 frames at most. `g` is the largest absolute sample over both channels
    // in that span.
    for (std::size_t i = n - c; i < n; ++i) g = std::max({g, std::fabs(s(w[i][0])), std::fabs(s(w[i][1]))});
    // The remembered peak decays by exp(-0.25·dt) per step unless the window is louder. The 0.003
    // floor caps the gain at 1/0.003 ≈ 333.3.
    peak = std::max(g, peak * std::exp(-0.25 * dt));
    peak = std::max(peak, 0.003);
    const double gain = 1.0 / peak;
    const std::size_t lc = std::min<std::size_t>(n, 1024);
    double r = 0;
    // Level is the RMS of the mono mix over the last 1024 frames at most, after gain, times 1.45
    // and clamped to [0,1]. A full-scale sine has RMS 0.707, and × 1.45 = 1.025 clamps to 1.
    // Near-silence (g < 0.0001) gives 0.
    if (g >= 0.0001 && lc > 0) {
      double sum = 0;
      for (std::size_t i = n - lc; i < n; ++i) {
        const double m = (s(w[i][0]) + s(w[i][1])) / 2 * gain;
        sum += m * m;
      }
      r = std::clamp(std::sqrt(sum / static_cast<double>(lc)) * 1.45, 0.0, 1.0);
    }
    // Time constants: 0.03 s when rising, 0.18 s when falling.
    level += (r - level) * (1 - std::exp(-dt / (r > level ? 0.03 : 0.18)));
    // The clock is single precision, as the analyser stores it. Each whole 1/30 s pushes one level
    // entry, so a capped 0.2 s step pushes 6.
    clock += static_cast<float>(dt);
    while (clock >= 1.0f / 30.0f) {
      for (std::size_t k = 63; k > 0; --k) history[k] = history[k - 1];
      history[0] = level;
      clock -= 1.0f / 30.0f;
    }
    wave_l.fill(0);
    wave_r.fill(0);
    // Needs at least 896 frames: the trigger search begins 896 frames from the end. It looks
    // through t = -896 to -385, 512 positions, for a rising zero crossing in the left channel.
    // With no crossing, the waveform starts at -385.
    if (n > 895) {
      long l = -385;
      for (long t = -896; t <= -385; ++t) {
        const std::size_t at = n + t;
        if (s(w[at][0]) <= 0 && s(w[at + 1][0]) > 0) {
          l = t;
          break;
        }
      }
      const std::size_t st = n + l;
      // Resamples the 384 frames from the start point to 64 points by linear interpolation. p =
      // f·383/63 runs from frame 0 to frame 383. The last index read is n - 2.
      for (int f = 0; f < 64; ++f) {
        const double p = f * 383.0 / 63.0;
        const std::size_t i = static_cast<std::size_t>(std::floor(p));
        const std::size_t j = std::min<std::size_t>(i + 1, 383);
        for (int e = 0; e < 2; ++e) {
          const double a = s(w[st + i][e]), b = s(w[st + j][e]);
          (e == 0 ? wave_l : wave_r)[f] = std::clamp((a + (b - a) * (p - std::trunc(p))) * gain, -1.0, 1.0);
        }
      }
    }
    std::vector<double> x(2048, 0.0);
    // Hann window over the analysed frames, zero-padded to 2048. Windows under 3 frames use d = 1
    // so the division stays finite.
    const double d = c < 3 ? 1.0 : static_cast<double>(c - 1);
    for (std::size_t k = 0; k < c; ++k) {
      const StereoFrame& f = w[n - c + k];
      x[k] = (s(f[0]) + s(f[1])) / 2 * gain * (0.5 - 0.5 * std::cos(2 * PI * k / d));
    }
    for (int k = 0; k < 64; ++k) {
      // Bands are log-spaced from 40 Hz to 12 kHz. For band 36: lo ≈ 989.7 Hz gives bin
      // floor(42.2) = 42, and hi ≈ 1082 Hz gives ceil(46.2) = 47. Every band gets at least one
      // bin.
      const double lo = 40 * std::pow(300.0, k / 64.0), hi = 40 * std::pow(300.0, (k + 1) / 64.0);
      const long a = static_cast<long>(std::floor(lo / 48000 * 2048));
      long b = static_cast<long>(std::ceil(hi / 48000 * 2048));
      b = std::min(std::max(b, a + 1), 1024L);
      double m = 0;
      // A Hann-windowed sine of amplitude A peaks near A·2048/4, so the 4/2048 factor maps a
      // full-scale sine to about 1.
      for (long j = a; j < b; ++j) m = std::max(m, std::abs(dft_bin(x, j)) * 4 / 2048);
      // Maps -54..0 dB onto 0..1. An amplitude of 1/3 is -9.54 dB, giving 0.823.
      double q = std::clamp((20 * std::log10(m + 0.000001) + 54) / 54, 0.0, 1.0);
      if (g < 0.0001) q = 0;
      // Bands rise with a 0.03 s time constant and fall with 0.35 s.
      bands[k] += (q - bands[k]) * (1 - std::exp(-dt / (q > bands[k] ? 0.03 : 0.35)));
    }
    for (int k = 0; k < 64; ++k) {
      const double before = k > 0 ? bands[k - 1] : bands[k];
      const double after = k < 63 ? bands[k + 1] : bands[k];
      // Each band is at least 0.7 of each neighbour. The end bands compare with themselves.
      spread[k] = std::max({bands[k], 0.7 * before, 0.7 * after});
    }
    scaled.clear();
    for (std::size_t k = n - c; k < n; ++k) {
      scaled.push_back({static_cast<float>(s(w[k][0]) * gain), static_cast<float>(s(w[k][1]) * gain)});
    }
  }

  // Skipping zero samples leaves the sum unchanged while sparing the zero padding.
  static std::complex<double> dft_bin(const std::vector<double>& x, long j) {
    std::complex<double> sum = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (x[k] == 0) continue;
      sum += x[k] * std::polar(1.0, -2 * PI * static_cast<double>(j) * static_cast<double>(k) / 2048.0);
    }
    return sum;
  }
};

// Stereo sine pair: left at fl Hz, right at fr Hz.
Window tones(std::size_t n, double fl, double fr, double amp, std::size_t offset = 0) {
  Window w(n);
  for (std::size_t i = 0; i < n; ++i) {
    // `offset` shifts the start time by that many frames, so consecutive windows can continue one
    // tone.
    const double t = static_cast<double>(i + offset) / 48000.0;
    w[i] = {static_cast<float>(amp * std::sin(2 * PI * fl * t)), static_cast<float>(amp * std::sin(2 * PI * fr * t))};
  }
  return w;
}

Window noise(std::size_t n, double amp, std::uint64_t seed) {
  Window w(n);
  for (auto& f : w) {
    for (float& v : f) {
      // xorshift64 with shifts 13, 7 and 17. The top 24 bits divided by 2^23, minus 1, give values
      // in [-1,1) before scaling by amp.
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      v = static_cast<float>(amp * (static_cast<double>(seed >> 40) / 8388608.0 - 1.0));
    }
  }
  return w;
}

void expect_matches(const WaveAnalyser& a, const Reference& r, double tol, const std::string& what) {
  SCOPED_TRACE(what);
  // Peak is compared relative to its size. The history section of the block must equal the history
  // array bit for bit.
  EXPECT_NEAR(a.peak, r.peak, 1e-6 * r.peak);
  EXPECT_NEAR(a.level, r.level, tol);
  for (std::size_t k = 0; k < 64; ++k) {
    EXPECT_NEAR(a.block[k], r.bands[k], tol) << "band " << k;
    EXPECT_NEAR(a.block[BLOCK_SPREAD + k], r.spread[k], tol) << "spread " << k;
    EXPECT_NEAR(a.block[BLOCK_WAVE_L + k], r.wave_l[k], tol) << "left " << k;
    EXPECT_NEAR(a.block[BLOCK_WAVE_R + k], r.wave_r[k], tol) << "right " << k;
    EXPECT_NEAR(a.block[BLOCK_HISTORY + k], r.history[k], tol) << "history " << k;
    EXPECT_EQ(a.block[BLOCK_HISTORY + k], a.history[k]);
  }
  EXPECT_EQ(a.block[BLOCK_LEVEL], a.level);
  ASSERT_EQ(a.scaled_window.size(), r.scaled.size());
  for (std::size_t i = 0; i < r.scaled.size(); ++i) {
    EXPECT_NEAR(a.scaled_window[i][0], r.scaled[i][0], 1e-5) << "scaled " << i;
    EXPECT_NEAR(a.scaled_window[i][1], r.scaled[i][1], 1e-5) << "scaled " << i;
  }
}

TEST(WaveAnalyser, StartsEmptyAtTheMinimumPeak) {
  const WaveAnalyser a;
  EXPECT_TRUE(a.scaled_window.empty());
  EXPECT_EQ(a.peak, 0.003f);
  EXPECT_EQ(a.level, 0.0f);
  EXPECT_EQ(a.history_clock, 0.0f);
  EXPECT_EQ(a.wave_in_tunnel, 0);
  for (float v : a.block) EXPECT_EQ(v, 0.0f);
  for (float v : a.history) EXPECT_EQ(v, 0.0f);
}

// Sequences of windows and time steps, each run through the analyser and the
// reference side by side.
TEST(WaveAnalyser, AgreesWithTheDoublePrecisionReference) {
  struct Case {
    std::string name;
    std::vector<Window> windows;  // used in turn, cycling
    std::vector<double> dts;
    int steps;
  };
  const std::vector<Case> cases{
      {"binaural 200/210 Hz", {tones(2600, 200, 210, 0.29)}, {1.0 / 60}, 12},
      {"1 kHz then silence", {tones(2600, 1000, 1000, 0.5), Window(2600, StereoFrame{0, 0})}, {1.0 / 30}, 10},
      {"noise, loud then quiet", {noise(2600, 0.8, 7), noise(2600, 0.01, 9)}, {0.05, 0.016, 1.0}, 9},
      {"short windows",
       {tones(895, 440, 445, 0.3), tones(896, 440, 445, 0.3), tones(1030, 90, 90, 0.2), tones(2, 90, 90, 0.2),
        tones(1, 90, 90, 0.2), Window{}},
       {0.02},
       12},
      {"2047 and 2048 frames", {tones(2047, 3000, 60, 0.1), tones(2048, 5000, 7000, 0.6)}, {0.1, 0.3}, 6},
  };
  for (const Case& c : cases) {
    WaveAnalyser a;
    Reference r;
    const RingWaveSettings ring;
    for (int i = 0; i < c.steps; ++i) {
      // Windows and steps each cycle independently. Each dt is cast to float for both sides, so
      // both see the same rounded step.
      const Window& w = c.windows[static_cast<std::size_t>(i) % c.windows.size()];
      const double dt = c.dts[static_cast<std::size_t>(i) % c.dts.size()];
      a.update(w, static_cast<float>(dt), ring);
      r.update(w, static_cast<float>(dt));
    }
    expect_matches(a, r, 2e-4, c.name);
  }
}

TEST(WaveAnalyser, SilenceGivesTheFullGainAndZeros) {
  WaveAnalyser a;
  const Window loud = tones(2600, 300, 300, 0.4);
  const Window zero(2600, StereoFrame{0, 0});
  a.update(loud, 1.0f / 30, {});
  EXPECT_NEAR(a.peak, 0.4f, 1e-4);
  // Long enough for the remembered peak to fall back to its floor.
  for (int i = 0; i < 200; ++i) a.update(zero, 0.2f, {});
  EXPECT_EQ(a.peak, 0.003f);
  EXPECT_LT(a.level, 1e-6f);
  for (std::size_t k = 0; k < 64; ++k) {
    EXPECT_LT(a.block[k], 1e-6f);
    EXPECT_EQ(a.block[BLOCK_WAVE_L + k], 0.0f);
    EXPECT_EQ(a.block[BLOCK_WAVE_R + k], 0.0f);
  }
  for (const StereoFrame& f : a.scaled_window) EXPECT_EQ(f, (StereoFrame{0, 0}));

  // A fresh analyser on zeros: every q and r is 0 from the first step.
  WaveAnalyser b;
  b.update(zero, 0.1f, {});
  EXPECT_EQ(b.peak, 0.003f);
  EXPECT_NEAR(1.0f / b.peak, 333.333f, 0.01f);
  // Brightness is the only entry among the first 322 that silence leaves nonzero.
  for (std::size_t k = 0; k < 322; ++k) {
    if (k != BLOCK_BRIGHTNESS) {
      EXPECT_EQ(b.block[k], 0.0f) << k;
    }
  }
}

// Single-precision smoothing toward 0 stalls a few denormal steps above it;
// after a minute of silence every part of the picture must be exactly 0, or
// the spectrum keeps drawing hairline bars.
TEST(WaveAnalyser, SilenceSettlesOnExactZeros) {
  WaveAnalyser a;
  const Window zero(2600, StereoFrame{0, 0});
  for (int i = 0; i < 30; ++i) a.update(tones(2600, 1000, 1003, 0.5, 1600 * i), 1.0f / 60, {});
  // The decay must start from a nearly full kilohertz bar. The 3600 steps of 1/60 s make one
  // minute.
  ASSERT_GT(a.block[36], 0.9f);
  for (int i = 0; i < 60 * 60; ++i) a.update(zero, 1.0f / 60, {});
  for (std::size_t k = 0; k < 64; ++k) {
    EXPECT_EQ(a.block[k], 0.0f) << "band " << k;
    EXPECT_EQ(a.block[BLOCK_WAVE_L + k], 0.0f) << "left " << k;
    EXPECT_EQ(a.block[BLOCK_WAVE_R + k], 0.0f) << "right " << k;
    EXPECT_EQ(a.block[BLOCK_SPREAD + k], 0.0f) << "spread " << k;
    EXPECT_EQ(a.block[BLOCK_HISTORY + k], 0.0f) << "history " << k;
    EXPECT_EQ(a.history[k], 0.0f) << "history " << k;
  }
  EXPECT_EQ(a.level, 0.0f);
  EXPECT_EQ(a.block[BLOCK_LEVEL], 0.0f);
  EXPECT_EQ(a.block[BLOCK_PULSE], 0.0f);
}

TEST(WaveAnalyser, WaveformsNeedMoreThan895Frames) {
  for (std::size_t n : {895u, 896u}) {
    WaveAnalyser a;
    a.update(tones(n, 500, 700, 0.5), 0.1f, {});
    float most = 0.0f;
    // Scans the 128 entries from BLOCK_WAVE_L onward.
    for (std::size_t k = 0; k < 128; ++k) most = std::max(most, std::fabs(a.block[BLOCK_WAVE_L + k]));
    if (n == 895) {
      EXPECT_EQ(most, 0.0f);
    } else {
      EXPECT_GT(most, 0.9f);  // the gain brings the sine to full scale
    }
    EXPECT_GT(*std::max_element(a.block.begin(), a.block.begin() + 64), 0.5f) << n;  // bands still see it
    EXPECT_GT(a.level, 0.0f) << n;
  }
}

TEST(WaveAnalyser, LongStepMakesSixHistoryEntries) {
  WaveAnalyser a;
  // The 1 s step is capped to 0.2 s, which makes six history pushes. All six equal the level
  // computed once before the pushes.
  a.update(tones(2600, 1000, 1000, 0.5), 1.0f, {});
  int filled = 0;
  for (float v : a.history) filled += v > 0.0f ? 1 : 0;
  EXPECT_EQ(filled, 6);
  for (int k = 1; k < 6; ++k) EXPECT_EQ(a.history[k], a.history[0]);

  // NaN counts as no time at all.
  WaveAnalyser b;
  // A zero step leaves the clock, the level and the smoothed bands where they started.
  b.update(tones(2600, 1000, 1000, 0.5), std::numeric_limits<float>::quiet_NaN(), {});
  EXPECT_EQ(b.history_clock, 0.0f);
  EXPECT_EQ(b.level, 0.0f);
  EXPECT_EQ(b.block[36], 0.0f);
}

TEST(WaveAnalyser, SineFillsItsBandAtAnyLoudnessFromTheGainFloor) {
  struct Case {
    double amp;
    float at_least, at_most;
  };
  // At 0.003 the tone sits at the peak floor and the gain lifts it to full scale. At 0.001 the
  // capped gain of 333 leaves amplitude 1/3, about -9.5 dB, so the band settles near 0.82.
  for (const Case c : {Case{0.5, 0.98f, 1.0f}, Case{0.003, 0.98f, 1.0f}, Case{0.001, 0.78f, 0.84f}}) {
    SCOPED_TRACE(c.amp);
    WaveAnalyser a;
    for (int i = 0; i < 90; ++i) a.update(tones(2600, 1000, 1000, c.amp, 1600 * i), 1.0f / 30, {});
    const float b36 = a.block[36];
    EXPECT_GE(b36, c.at_least);
    EXPECT_LE(b36, c.at_most);
    EXPECT_GE(a.block[BLOCK_SPREAD + 35], 0.7f * b36);
    EXPECT_GE(a.block[BLOCK_SPREAD + 37], 0.7f * b36);
    // Far from 1 kHz nothing stands out.
    EXPECT_LT(a.block[5], 0.3f);
  }
}

TEST(WaveAnalyser, RingSettingsEnterOnlyTheBlock) {
  const Window w = tones(2600, 200, 206, 0.3);
  WaveAnalyser a, b;
  RingWaveSettings off;
  // Per these expectations, a stored shape of 5 reads back as 2. With pulse off, the pulse entry
  // is 0, and enabled sets wave_in_tunnel.
  off.pulse = false;
  off.shape = 5;
  off.brightness = 0.25f;
  off.enabled = true;
  RingWaveSettings on;
  for (int i = 0; i < 10; ++i) {
    a.update(w, 1.0f / 30, off);
    b.update(w, 1.0f / 30, on);
  }
  EXPECT_EQ(a.block[BLOCK_PULSE], 0.0f);
  EXPECT_GT(a.block[BLOCK_LEVEL], 0.3f);
  EXPECT_EQ(b.block[BLOCK_PULSE], b.block[BLOCK_LEVEL]);
  EXPECT_EQ(a.block[BLOCK_SHAPE], 2.0f);
  EXPECT_EQ(a.block[BLOCK_BRIGHTNESS], 0.25f);
  EXPECT_EQ(a.wave_in_tunnel, 1);
  EXPECT_EQ(b.wave_in_tunnel, 0);
  // Apart from the three ring-driven entries, all 324 block entries must match exactly.
  for (std::size_t k = 0; k < 324; ++k) {
    if (k == BLOCK_SHAPE || k == BLOCK_BRIGHTNESS || k == BLOCK_PULSE) continue;
    EXPECT_EQ(a.block[k], b.block[k]) << k;
  }
}

TEST(WaveAnalyser, NonFiniteSamplesCountAsSilence) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Window dirty = tones(2600, 440, 450, 0.3);
  Window clean = dirty;
  // Dirty samples include the first and last frames. NaN goes on the left and ±infinity on the
  // right, and every result must match plain zeros exactly.
  for (std::size_t i : {0u, 1000u, 1700u, 2000u, 2300u, 2599u}) {
    dirty[i] = {nan, i % 2 ? inf : -inf};
    clean[i] = {0.0f, 0.0f};
  }
  WaveAnalyser a, b;
  for (int i = 0; i < 5; ++i) {
    a.update(dirty, 1.0f / 30, {});
    b.update(clean, 1.0f / 30, {});
  }
  EXPECT_EQ(a.peak, b.peak);
  EXPECT_EQ(a.level, b.level);
  EXPECT_EQ(a.block, b.block);
  EXPECT_EQ(a.scaled_window, b.scaled_window);
  // Huge finite samples set the gain but never overflow into NaN.
  WaveAnalyser c;
  // Samples near the float maximum.
  c.update(Window(2600, StereoFrame{3e38f, 3e38f}), 0.1f, {});
  for (float v : c.block) EXPECT_TRUE(std::isfinite(v));
}

// Every window length at the edges of the analyser's index ranges; run it
// under the address and undefined-behaviour sanitizers to see any slip.
TEST(WaveAnalyser, EveryWindowLengthStaysInRange) {
  // The lengths sit at the edges of the index ranges: empty, under 3, the waveform threshold, 1024
  // plus the waveform span, and the 2048 cap.
  for (std::size_t n : {0u, 1u, 2u, 895u, 896u, 1030u, 1031u, 2047u, 2048u, 2600u}) {
    SCOPED_TRACE(n);
    WaveAnalyser a;
    // Crossings placed at both ends of the trigger's search and nowhere else.
    Window w(n, StereoFrame{-0.2f, 0.1f});
    if (n > 895) {
      // The only crossing in the search range is at t = -896, its first position. The crossing
      // into the 0.9 at n - 1 lies after the range but sets the peak, so the gain is 1/0.9.
      w[n - 896] = {0.0f, 0.0f};
      w[n - 895] = {0.5f, -0.5f};
      w[n - 1] = {0.9f, 0.9f};
    } else if (n > 0) {
      w[n - 1] = {0.9f, -0.9f};
    }
    for (int i = 0; i < 3; ++i) a.update(w, 0.05f, {});
    EXPECT_EQ(a.scaled_window.size(), std::min<std::size_t>(n, 2048));
    for (std::size_t k = 0; k < 324; ++k) {
      ASSERT_TRUE(std::isfinite(a.block[k])) << k;
      if (k < 64 || (k >= BLOCK_SPREAD && k < BLOCK_LEVEL + 2)) {
        EXPECT_GE(a.block[k], 0.0f) << k;
        EXPECT_LE(a.block[k], 1.0f) << k;
      } else if (k >= BLOCK_WAVE_L && k < BLOCK_SPREAD) {
        EXPECT_LE(std::fabs(a.block[k]), 1.0f) << k;
      }
    }
    if (n > 895) {
      // Trigger at the first frame of the search: the waveform starts there.
      EXPECT_EQ(a.block[BLOCK_WAVE_L], 0.0f);
      // Point 1 sits at p ≈ 6.08, between two frames of -0.2, so after gain it is -0.2/0.9.
      EXPECT_NEAR(a.block[BLOCK_WAVE_L + 1], -0.2f / 0.9f, 1e-6);
    }
  }
}

TEST(Fft2048, AgreesWithADirectDft) {
  std::array<float, 2048> re{}, im{};
  std::uint64_t seed = 12345;
  std::vector<std::complex<double>> x(2048);
  for (std::size_t k = 0; k < 2048; ++k) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    re[k] = static_cast<float>(static_cast<double>(seed >> 40) / 8388608.0 - 1.0);
    im[k] = static_cast<float>(std::sin(0.01 * static_cast<double>(k)));
    x[k] = {re[k], im[k]};
  }
  fft_2048(re, im);
  double worst = 0;
  for (std::size_t j = 0; j < 2048; ++j) {
    std::complex<double> sum = 0;
    for (std::size_t k = 0; k < 2048; ++k)
      sum += x[k] * std::polar(1.0, -2 * PI * static_cast<double>((j * k) % 2048) / 2048.0);
    worst = std::max(worst, std::abs(sum - std::complex<double>(re[j], im[j])));
  }
  EXPECT_LT(worst, 2e-3);  // sums of 2048 values of size 1 in single precision
}

TEST(WaveAnalyser, BandEdgesOfTheKiloHertzBand) {
  EXPECT_EQ(analyser_band_bins(36).first, 42);
  EXPECT_EQ(analyser_band_bins(36).end, 47);
  EXPECT_EQ(analyser_band_bins(0).first, 1);
  EXPECT_EQ(analyser_band_bins(0).end, 2);
  EXPECT_EQ(analyser_band_bins(63).end, 512);
}

}  // namespace
}  // namespace miravel
