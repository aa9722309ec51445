#include "wave/wave_analyser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace miravel {

namespace {

constexpr std::size_t N = ANALYSER_FFT_SIZE;
constexpr std::size_t PEAK_FRAMES = 2048;
constexpr std::size_t LOUDNESS_FRAMES = 1024;
constexpr float SILENCE = 0.0001f;
constexpr float HISTORY_STEP = 1.0f / 30.0f;

// Tables shared by every analyser: twiddles, bit reversal and band edges.
struct Tables {
  std::array<float, N / 2> cos_w{};
  std::array<float, N / 2> sin_w{};
  std::array<std::uint16_t, N> reversed{};
  std::array<BandBins, ANALYSER_BANDS> bands{};

  Tables() {
    for (std::size_t k = 0; k < N / 2; ++k) {
      const double a = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(N);
      cos_w[k] = static_cast<float>(std::cos(a));
      sin_w[k] = static_cast<float>(std::sin(a));
    }
    for (std::size_t i = 0; i < N; ++i) {
      std::size_t r = 0;
      for (std::size_t bit = 1, rb = N >> 1; bit < N; bit <<= 1, rb >>= 1) {
        if (i & bit) r |= rb;
      }
      reversed[i] = static_cast<std::uint16_t>(r);
    }
    for (std::size_t k = 0; k < ANALYSER_BANDS; ++k) {
      const double lo = 40.0 * std::pow(300.0, static_cast<double>(k) / 64.0);
      const double hi = 40.0 * std::pow(300.0, static_cast<double>(k + 1) / 64.0);
      const double a = std::floor(lo / 48000.0 * static_cast<double>(N));
      double b = std::ceil(hi / 48000.0 * static_cast<double>(N));
      b = std::min(std::max(b, a + 1.0), static_cast<double>(N / 2));
      bands[k] = {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b)};
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// A sample as every step sees it: anything not finite counts as silence.
inline float sample(float v) { return std::isfinite(v) ? v : 0.0f; }

// The mid signal (L + R) / 2 without overflowing for huge samples.
inline float mid(const StereoFrame& f) { return 0.5f * sample(f[0]) + 0.5f * sample(f[1]); }

inline float clamp_to(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Closer to its target than this, a smoothed value is the target itself.
constexpr float SETTLED = 1e-6f;

// One exponential smoothing step toward `target`, fast while rising. In single
// precision the step (target - value) x k rounds to nothing once the value is
// a few denormal steps from 0, so silence would leave it at 1e-44 for good;
// a value that close lands on its target exactly.
inline float smooth(float value, float target, float dt, float rise, float fall) {
  const float t = target > value ? rise : fall;
  const float next = value + (target - value) * (1.0f - std::exp(-dt / t));
  return std::fabs(next - target) < SETTLED ? target : next;
}

}  // namespace

void fft_2048(std::span<float, N> re, std::span<float, N> im) {
  const Tables& t = tables();
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t j = t.reversed[i];
    if (j > i) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (std::size_t size = 2; size <= N; size <<= 1) {
    const std::size_t half = size / 2;
    const std::size_t stride = N / size;  // twiddle step of -2π / size
    for (std::size_t start = 0; start < N; start += size) {
      for (std::size_t k = 0; k < half; ++k) {
        const float wr = t.cos_w[k * stride];
        const float wi = t.sin_w[k * stride];
        const std::size_t a = start + k;
        const std::size_t b = a + half;
        const float xr = re[b] * wr - im[b] * wi;
        const float xi = re[b] * wi + im[b] * wr;
        re[b] = re[a] - xr;
        im[b] = im[a] - xi;
        re[a] += xr;
        im[a] += xi;
      }
    }
  }
}

BandBins analyser_band_bins(std::size_t k) { return tables().bands[std::min(k, ANALYSER_BANDS - 1)]; }

WaveAnalyser::WaveAnalyser() { scaled_window.reserve(PEAK_FRAMES); }

void WaveAnalyser::update(std::span<const StereoFrame> w, float dt, const RingWaveSettings& ring) {
  const std::size_t n = w.size();

  // 1. Time step.
  if (std::isnan(dt)) dt = 0.0f;
  dt = clamp_to(dt, 0.0f, 0.2f);

  // 2. Raw peak of the newest frames.
  const std::size_t c = std::min(n, PEAK_FRAMES);
  const std::span<const StereoFrame> last = w.subspan(n - c);
  float g = 0.0f;
  for (const StereoFrame& f : last) g = std::max(g, std::max(std::fabs(sample(f[0])), std::fabs(sample(f[1]))));

  // 3. Decaying peak and the auto gain.
  peak = std::max(g, peak * std::exp(-0.25f * dt));
  if (!(peak >= ANALYSER_MIN_PEAK)) peak = ANALYSER_MIN_PEAK;
  const float gain = 1.0f / peak;
  const bool silent = g < SILENCE;

  // 4. Instant loudness.
  float r = 0.0f;
  const std::size_t lc = std::min(n, LOUDNESS_FRAMES);
  if (!silent && lc > 0) {
    double sum = 0.0;
    for (const StereoFrame& f : w.subspan(n - lc)) {
      const float m = mid(f) * gain;
      sum += static_cast<double>(m * m);
    }
    r = clamp_to(std::sqrt(static_cast<float>(sum / static_cast<double>(lc))) * 1.45f, 0.0f, 1.0f);
  }

  // 5. Level.
  level = smooth(level, r, dt, 0.03f, 0.18f);

  // 6. History, 30 steps per second.
  history_clock += dt;
  while (history_clock >= HISTORY_STEP) {
    std::copy_backward(history.begin(), history.end() - 1, history.end());
    history[0] = level;
    history_clock -= HISTORY_STEP;
  }

  // 7. Trigger-locked waveforms of both ears over 384 frames.
  float* wave_l = &block[BLOCK_WAVE_L];
  float* wave_r = &block[BLOCK_WAVE_R];
  if (n > 895) {
    std::ptrdiff_t l = -385;
    for (std::ptrdiff_t t = -896; t < -385; ++t) {
      const std::size_t at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(n) + t);
      if (sample(w[at][0]) <= 0.0f && sample(w[at + 1][0]) > 0.0f) {
        l = t;
        break;
      }
    }
    const std::size_t s = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(n) + l);
    for (std::size_t f = 0; f < 64; ++f) {
      const float p = static_cast<float>(f) * 383.0f / 63.0f;
      const float pi = std::floor(p);
      const std::size_t i = static_cast<std::size_t>(pi);
      const std::size_t j = std::min<std::size_t>(i + 1, 383);
      const float frac = p - std::trunc(p);
      for (std::size_t ear = 0; ear < 2; ++ear) {
        const float a = sample(w[s + i][ear]);
        const float b = sample(w[s + j][ear]);
        const float v = clamp_to((a + (b - a) * frac) * gain, -1.0f, 1.0f);
        (ear == 0 ? wave_l : wave_r)[f] = v;
      }
    }
  } else {
    std::fill(wave_l, wave_l + 64, 0.0f);
    std::fill(wave_r, wave_r + 64, 0.0f);
  }

  // 8. Hann-windowed mid signal of the frames present, zero-padded.
  if (c != hann_count_) {
    const double d = c < 3 ? 1.0 : static_cast<double>(c - 1);
    for (std::size_t k = 0; k < c; ++k) {
      hann_[k] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / d));
    }
    hann_count_ = c;
  }
  for (std::size_t k = 0; k < c; ++k) re_[k] = mid(last[k]) * gain * hann_[k];
  std::fill(re_.begin() + static_cast<std::ptrdiff_t>(c), re_.end(), 0.0f);
  std::fill(im_.begin(), im_.end(), 0.0f);

  // 9. Transform.
  fft_2048(re_, im_);

  // 10. Bands: loudest bin of each, in dB, then smoothed.
  const Tables& t = tables();
  for (std::size_t k = 0; k < ANALYSER_BANDS; ++k) {
    float q = 0.0f;
    if (!silent) {
      const BandBins bins = t.bands[k];
      float db = -66.0f;
      if (bins.first < bins.end) {
        float m2 = 0.0f;
        for (std::size_t j = bins.first; j < bins.end; ++j) m2 = std::max(m2, re_[j] * re_[j] + im_[j] * im_[j]);
        const float m = std::sqrt(m2) * 4.0f / static_cast<float>(N);
        db = 20.0f * std::log10(m + 0.000001f);
      }
      q = clamp_to((db + 54.0f) / 54.0f, 0.0f, 1.0f);
    }
    block[k] = smooth(block[k], q, dt, 0.03f, 0.35f);
  }

  // 11. Spread bands: each band or 0.7 of a louder neighbour.
  for (std::size_t k = 0; k < ANALYSER_BANDS; ++k) {
    const float b = block[k];
    const float before = k > 0 ? block[k - 1] : b;
    const float after = k + 1 < ANALYSER_BANDS ? block[k + 1] : b;
    block[BLOCK_SPREAD + k] = std::max({b, 0.7f * before, 0.7f * after});
  }

  // 12. Scaled window for the visualiser.
  scaled_window.resize(c);
  for (std::size_t k = 0; k < c; ++k) {
    scaled_window[k] = {sample(last[k][0]) * gain, sample(last[k][1]) * gain};
  }

  // 13. The rest of the block and the ring's flag.
  block[BLOCK_SHAPE] = static_cast<float>(std::min<std::uint64_t>(ring.shape, 2));
  block[BLOCK_BRIGHTNESS] = ring.brightness;
  std::copy(history.begin(), history.end(), block.begin() + BLOCK_HISTORY);
  block[BLOCK_LEVEL] = level;
  block[BLOCK_PULSE] = ring.pulse ? level : 0.0f;
  wave_in_tunnel = ring.enabled ? 1 : 0;
}

}  // namespace miravel
