#include "audio/ambience.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace miravel {
namespace {

std::vector<float> render_left(unsigned l, std::size_t frames) {
  AmbienceLayer layer(l);
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    float r = 0.0f;
    render_ambience_frame(layer, l, out[i], r);
  }
  return out;
}

void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2.0 * 3.14159265358979323846 / static_cast<double>(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

// Averaged Hann-windowed power spectrum, 4096-point segments.
std::vector<double> power_spectrum(const std::vector<float>& x) {
  constexpr std::size_t N = 4096;
  std::vector<double> acc(N / 2, 0.0);
  for (std::size_t start = 0; start + N <= x.size(); start += N / 2) {
    std::vector<std::complex<double>> seg(N);
    for (std::size_t i = 0; i < N; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * i / N);
      seg[i] = x[start + i] * w;
    }
    fft(seg);
    for (std::size_t k = 0; k < N / 2; ++k) acc[k] += std::norm(seg[k]);
  }
  return acc;
}

// Mean power density (per bin) of the octave starting at f_lo, in dB.
double octave_db(const std::vector<double>& ps, double f_lo) {
  const double bin = 48000.0 / 4096.0;
  const std::size_t a = static_cast<std::size_t>(std::ceil(f_lo / bin));
  const std::size_t b = static_cast<std::size_t>(std::floor(2.0 * f_lo / bin));
  double s = 0.0;
  for (std::size_t k = a; k < b; ++k) s += ps[k];
  return 10.0 * std::log10(s / static_cast<double>(b - a));
}

// Least-squares slope in dB per octave over consecutive octaves from f_lo.
double slope_db_per_octave(const std::vector<float>& x, double f_lo, int octaves) {
  const auto ps = power_spectrum(x);
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < octaves; ++i) {
    const double y = octave_db(ps, f_lo * std::pow(2.0, i));
    sx += i;
    sy += y;
    sxx += double(i) * i;
    sxy += i * y;
  }
  const double n = octaves;
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

TEST(AmbienceSpectrum, PinkFallsThreeDbPerOctave) {
  const auto x = render_left(AMBIENCE_PINK, 48000 * 10);
  const double s = slope_db_per_octave(x, 100.0, 6);  // 100 Hz .. 6.4 kHz
  EXPECT_NEAR(s, -3.0, 0.5);
}

TEST(AmbienceSpectrum, BrownFallsSixDbPerOctaveAboveCorner) {
  const auto x = render_left(AMBIENCE_BROWN, 48000 * 10);
  EXPECT_NEAR(slope_db_per_octave(x, 600.0, 4), -6.0, 0.6);  // 600 Hz .. 9.6 kHz
  // Below the corner (about 150 Hz) the integrator leaks: nearly flat.
  EXPECT_GT(slope_db_per_octave(x, 24.0, 2), -2.5);
}

TEST(AmbienceThunder, SilentForFourSecondsThenClaps) {
  const auto x = render_left(AMBIENCE_THUNDER, 48000 * 6);
  for (std::size_t i = 0; i < 191999; ++i) ASSERT_EQ(x[i], 0.0f) << i;
  float peak = 0.0f;
  for (std::size_t i = 191999; i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
  EXPECT_GT(peak, 0.03f);
}

std::uint64_t xorshift_steps(std::uint64_t x, int n) {
  for (int i = 0; i < n; ++i) ambience_draw(x);
  return x;
}

// At its cap a layer takes no birth draw: the generator advances only by the
// noise draws of the frame, and the lists never grow beyond the cap.
TEST(AmbienceCaps, NoBirthDrawAtCap) {
  struct Case {
    unsigned layer;
    std::size_t cap;
    int noise_draws;
  };
  for (const Case c : {Case{AMBIENCE_RAIN, RAIN_DROP_CAP, 4}, Case{AMBIENCE_HEAVY_RAIN, HEAVY_RAIN_DROP_CAP, 4},
                       Case{AMBIENCE_STREAM, STREAM_EVENT_CAP, 2}}) {
    SCOPED_TRACE(c.layer);
    AmbienceLayer layer(c.layer);
    // Drops that never die (no decay) and events that wait for ever.
    for (std::size_t i = 0; i < c.cap; ++i) {
      if (c.layer == AMBIENCE_STREAM)
        layer.events.push_back({4000000000u, 0, 5760, 500, 500, 40, 0.05f, 0.5f, 0, EVENT_BUBBLE});
      else layer.drops.push_back({2000.0f, 0, 0.0f, 0.01f, 0.5f});
    }
    for (int f = 0; f < 2000; ++f) {
      const std::uint64_t before = layer.rng;
      float l, r;
      render_ambience_frame(layer, c.layer, l, r);
      ASSERT_EQ(layer.rng, xorshift_steps(before, c.noise_draws)) << f;
    }
    EXPECT_EQ(c.layer == AMBIENCE_STREAM ? layer.events.size() : layer.drops.size(), c.cap);
  }
}

TEST(AmbienceCaps, ListsStayBelowCapInLongRenders) {
  for (unsigned l : {unsigned(AMBIENCE_RAIN), unsigned(AMBIENCE_HEAVY_RAIN), unsigned(AMBIENCE_STREAM)}) {
    AmbienceLayer layer(l);
    std::size_t most = 0;
    for (int f = 0; f < 48000 * 5; ++f) {
      float a, b;
      render_ambience_frame(layer, l, a, b);
      most = std::max(most, std::max(layer.drops.size(), layer.events.size()));
    }
    const std::size_t cap = l == AMBIENCE_RAIN         ? RAIN_DROP_CAP
                            : l == AMBIENCE_HEAVY_RAIN ? HEAVY_RAIN_DROP_CAP
                                                       : STREAM_EVENT_CAP;
    EXPECT_GT(most, 0u) << l;
    EXPECT_LE(most, cap) << l;
  }
}

// A bubble sounds for exactly its 5760 frames and is gone on the next one.
TEST(AmbienceEvents, BubbleLifetime) {
  AmbienceLayer layer(AMBIENCE_STREAM);
  for (std::size_t i = 0; i + 1 < STREAM_EVENT_CAP; ++i)
    layer.events.push_back({4000000000u, 0, 5760, 500, 500, 40, 0.05f, 0.5f, 0, EVENT_BUBBLE});
  layer.events.push_back({0, 0, 5760, 500, 500, 40, 0.05f, 0.5f, 0, EVENT_BUBBLE});
  float l, r;
  for (int f = 0; f < 5760; ++f) render_ambience_frame(layer, AMBIENCE_STREAM, l, r);
  ASSERT_EQ(layer.events.size(), STREAM_EVENT_CAP);
  EXPECT_EQ(layer.events.back().age, 5760u);
  render_ambience_frame(layer, AMBIENCE_STREAM, l, r);
  EXPECT_EQ(layer.events.size(), STREAM_EVENT_CAP - 1);
}

// Drops and event voices are evaluated from their age, so the samples of a
// layer do not depend on how its frames are split into calls.
TEST(AmbienceVoices, CallSizesDoNotChangeTheSamples) {
  const std::size_t sizes[] = {1, 7, 64, 255, 256, 300, 2048, 63, 2, 1000};
  for (unsigned l : {unsigned(AMBIENCE_RAIN), unsigned(AMBIENCE_HEAVY_RAIN), unsigned(AMBIENCE_STREAM),
                     unsigned(AMBIENCE_BIRDS), unsigned(AMBIENCE_FROGS), unsigned(AMBIENCE_SEASHELL)}) {
    SCOPED_TRACE(l);
    constexpr std::size_t FRAMES = 48000 * 4;
    AmbienceLayer whole(l), split(l);
    std::vector<float> wl(FRAMES), wr(FRAMES), sl(FRAMES), sr(FRAMES);
    render_ambience_block(whole, l, wl.data(), wr.data(), FRAMES);
    for (std::size_t done = 0, k = 0; done < FRAMES; ++k) {
      const std::size_t n = std::min(sizes[k % std::size(sizes)], FRAMES - done);
      render_ambience_block(split, l, sl.data() + done, sr.data() + done, n);
      done += n;
    }
    for (std::size_t i = 0; i < FRAMES; ++i) {
      ASSERT_EQ(wl[i], sl[i]) << i;
      ASSERT_EQ(wr[i], sr[i]) << i;
    }
    EXPECT_EQ(whole.rng, split.rng);
    EXPECT_EQ(whole.drops.size(), split.drops.size());
    EXPECT_EQ(whole.events.size(), split.events.size());
  }
}

// Each event kind against its formula, frame by frame in double precision:
// phase += f / 48000 after f is taken at t = age / 48000, q = age / length.
double event_reference(const AmbienceEvent& ev, std::uint32_t age, double& phase) {
  const double pi = 3.14159265358979323846;
  const double t = age / 48000.0;
  const double q = age / static_cast<double>(ev.length);
  double f = 0.0;
  switch (ev.kind) {
    case EVENT_BUBBLE: f = ev.f0 * (1.0 + 5.0 * t); break;
    case EVENT_CHIRP:
      f = ev.f0 + (ev.f1 - ev.f0) * q + (ev.param > 0 ? 450.0 * std::sin(2 * pi * ev.param * t) : 0.0);
      break;
    default: f = ev.f0 * (1.0 - 0.08 * q); break;
  }
  phase += f / 48000.0;
  const double th = 2 * pi * phase;
  switch (ev.kind) {
    case EVENT_BUBBLE: return std::min(t / 0.002, 1.0) * std::sin(th) * std::exp(-ev.param * t) * ev.amp;
    case EVENT_CHIRP: return std::sin(th) * std::pow(std::sin(pi * q), 1.5) * ev.amp;
    default: {
      const double a = std::sin(th) + 0.5 * std::sin(2 * th) + 0.3 * std::sin(3 * th);
      const double pulse = 0.5 + 0.5 * std::cos(2 * pi * ev.param * t);
      return std::sqrt(std::sin(pi * q)) * pulse * pulse * pulse * a * 0.55 * ev.amp;
    }
  }
}

TEST(AmbienceVoices, EventsFollowTheirFormulas) {
  const AmbienceEvent events[] = {
      {0, 0, 5760, 1200.0f, 1200.0f, 55.0f, 0.1f, 0.3f, 0.0f, EVENT_BUBBLE},
      {100, 0, 7000, 4800.0f, 2600.0f, 0.0f, 0.3f, 0.5f, 0.0f, EVENT_CHIRP},
      {0, 0, 6500, 3000.0f, 3400.0f, 33.0f, 0.3f, 0.7f, 0.0f, EVENT_CHIRP},
      {50, 0, 20000, 300.0f, 300.0f, 21.0f, 0.4f, 0.9f, 0.0f, EVENT_CROAK},
      // Ten seconds of a voice far longer than any the layers make: the
      // phase stays exact however old the voice gets.
      {0, 0, 480000, 400.0f, 400.0f, 0.01f, 0.1f, 0.5f, 0.0f, EVENT_BUBBLE},
  };
  for (const AmbienceEvent& proto : events) {
    SCOPED_TRACE(int(proto.kind));
    // The birds' layer renders whatever events it holds; its first song
    // is put off far beyond this render.
    AmbienceLayer layer(AMBIENCE_BIRDS);
    layer.countdown = 1.0e6;
    layer.events.push_back(proto);
    const std::size_t frames = proto.delay + proto.length + 10;
    std::vector<float> l(frames), r(frames);
    for (std::size_t done = 0; done < frames; done += 777)
      render_ambience_block(layer, AMBIENCE_BIRDS, l.data() + done, r.data() + done,
                            std::min<std::size_t>(777, frames - done));
    double phase = 0.0, worst = 0.0, peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
      double v = 0.0;
      if (i >= proto.delay && i < proto.delay + proto.length)
        v = event_reference(proto, static_cast<std::uint32_t>(i - proto.delay), phase);
      worst = std::max(worst, std::fabs(l[i] - v * std::sqrt(1.0 - proto.pan)));
      worst = std::max(worst, std::fabs(r[i] - v * std::sqrt(proto.pan)));
      peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.5 * proto.amp);
    EXPECT_LT(worst, 1e-5);
    EXPECT_TRUE(layer.events.empty());
  }
}

// A drop's share of the rain, found as the difference between a layer with the
// drop and the same layer without it (both below the cap: the same draws).
TEST(AmbienceVoices, DropsFollowTheirFormula) {
  for (unsigned l : {unsigned(AMBIENCE_RAIN), unsigned(AMBIENCE_HEAVY_RAIN)}) {
    SCOPED_TRACE(l);
    const RainDrop drop{2500.0f, 0, 180.0f, 0.2f, 0.3f};
    AmbienceLayer with(l), without(l);
    with.drops.push_back(drop);
    constexpr std::size_t FRAMES = 4000;
    std::vector<float> al(FRAMES), ar(FRAMES), bl(FRAMES), br(FRAMES);
    render_ambience_block(with, l, al.data(), ar.data(), FRAMES);
    render_ambience_block(without, l, bl.data(), br.data(), FRAMES);
    const double pi = 3.14159265358979323846;
    std::size_t sounding = 0;
    double worst = 0.0;
    for (std::size_t i = 0; i < FRAMES; ++i) {
      const double t = i / 48000.0;
      const double e = std::exp(-drop.decay * t);
      const double ph =
          l == AMBIENCE_RAIN ? 2 * pi * drop.freq * t * (1.0 - 0.025 * drop.decay * t) : 2 * pi * drop.freq * t;
      const bool alive = i == 0 || std::exp(-drop.decay * (t - 1 / 48000.0)) > 0.002;
      const double v = alive ? std::sin(ph) * e * drop.amp : 0.0;
      sounding += alive;
      worst = std::max(worst, std::fabs((al[i] - bl[i]) - v * (1.0 - drop.pan)));
      worst = std::max(worst, std::fabs((ar[i] - br[i]) - v * drop.pan));
    }
    // Its envelope first reaches 0.002 at age 1658 (ln(500) / 180 s): ages 0..1658.
    EXPECT_EQ(sounding, 1659u);
    EXPECT_LT(worst, 1e-6);
    EXPECT_EQ(with.drops.size(), without.drops.size());
  }
}

}  // namespace
}  // namespace miravel
