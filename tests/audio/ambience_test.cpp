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
        sx += i; sy += y; sxx += double(i) * i; sxy += i * y;
    }
    const double n = octaves;
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

TEST(AmbienceSpectrum, PinkFallsThreeDbPerOctave) {
    const auto x = render_left(AMBIENCE_PINK, 48000 * 10);
    const double s = slope_db_per_octave(x, 100.0, 6); // 100 Hz .. 6.4 kHz
    EXPECT_NEAR(s, -3.0, 0.5);
}

TEST(AmbienceSpectrum, BrownFallsSixDbPerOctaveAboveCorner) {
    const auto x = render_left(AMBIENCE_BROWN, 48000 * 10);
    EXPECT_NEAR(slope_db_per_octave(x, 600.0, 4), -6.0, 0.6); // 600 Hz .. 9.6 kHz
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
    struct Case { unsigned layer; std::size_t cap; int noise_draws; };
    for (const Case c : {Case{AMBIENCE_RAIN, RAIN_DROP_CAP, 4},
                         Case{AMBIENCE_HEAVY_RAIN, HEAVY_RAIN_DROP_CAP, 4},
                         Case{AMBIENCE_STREAM, STREAM_EVENT_CAP, 2}}) {
        SCOPED_TRACE(c.layer);
        AmbienceLayer layer(c.layer);
        // Drops that never die (no decay) and events that wait for ever.
        for (std::size_t i = 0; i < c.cap; ++i) {
            if (c.layer == AMBIENCE_STREAM)
                layer.events.push_back({4000000000u, 0, 5760, 500, 500, 40, 0.05f, 0.5f, 0, EVENT_BUBBLE});
            else
                layer.drops.push_back({2000.0f, 0, 0.0f, 0.01f, 0.5f});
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
    for (unsigned l : {unsigned(AMBIENCE_RAIN), unsigned(AMBIENCE_HEAVY_RAIN),
                       unsigned(AMBIENCE_STREAM)}) {
        AmbienceLayer layer(l);
        std::size_t most = 0;
        for (int f = 0; f < 48000 * 5; ++f) {
            float a, b;
            render_ambience_frame(layer, l, a, b);
            most = std::max(most, std::max(layer.drops.size(), layer.events.size()));
        }
        const std::size_t cap = l == AMBIENCE_RAIN ? RAIN_DROP_CAP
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

} // namespace
} // namespace miravel
