#include "audio/ambience.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace miravel {

namespace {

constexpr double DT = 1.0 / 48000.0;
constexpr float TWO_PI = 2.0f * AMBIENCE_PI;

constexpr double PI_D = 3.14159265358979323846;

// y - trunc(y) for the small phases of the event voices.
float frac(float y) { return y - static_cast<float>(static_cast<std::int32_t>(y)); }

// ---- Rain drops -------------------------------------------------------------

struct DropKind {
    std::size_t cap;
    float chance;
    float freq_base, freq_span;
    float decay_base, decay_span;
    float amp_base, amp_span;
    bool falling_pitch;
};

constexpr DropKind RAIN_DROPS{RAIN_DROP_CAP, 0.00054166664f, 1700.0f, 3300.0f, 140.0f, 220.0f,
                              0.04f, 0.2f, true};
constexpr DropKind HEAVY_RAIN_DROPS{HEAVY_RAIN_DROP_CAP, 0.0054166666f, 1500.0f, 3500.0f, 200.0f,
                                    300.0f, 0.02f, 0.12f, false};

// Complex multiply in place: (re, im) *= (sr, si).
inline void rotate(double& re, double& im, double sr, double si) {
    const double r = re * sr - im * si;
    im = re * si + im * sr;
    re = r;
}

// sin(2 pi x) of a double argument in cycles, reduced in double first.
float sin_cycles_d(double x) {
    const double r = x - static_cast<double>(static_cast<std::int64_t>(x));
    return sin_cycles(static_cast<float>(r));
}

void rain_drops(AmbienceLayer& L, const DropKind& k, float& left, float& right) {
    if (L.drops.size() < k.cap) {
        if (ambience_draw(L.rng) < k.chance) {
            RainDrop d{};
            d.freq = k.freq_base + k.freq_span * ambience_draw(L.rng);
            d.decay = k.decay_base + k.decay_span * ambience_draw(L.rng);
            const float ua = ambience_draw(L.rng);
            d.amp = k.amp_base + k.amp_span * ua * ua * ua;
            d.pan = ambience_draw(L.rng);
            d.age = 0;
            L.drops.push_back(d);
        }
    }
    // Per drop: v = sin(phase(t)) x e^(-decay t) x amp, with the phase
    // 2 pi f t, or 2 pi f t (1 - 0.025 decay t) for a pitch that falls as the
    // drop dies. Phase and envelope advance by recurrence in double precision.
    std::size_t keep = 0;
    for (std::size_t i = 0; i < L.drops.size(); ++i) {
        RainDrop d = L.drops[i];
        if (d.age == 0) {
            const double a = 2.0 * PI_D * d.freq / 48000.0;
            const double b = k.falling_pitch
                                 ? 2.0 * PI_D * d.freq * 0.025 * d.decay / (48000.0 * 48000.0)
                                 : 0.0;
            d.osc_re = 1.0;
            d.osc_im = 0.0;
            d.step_re = std::cos(a - b);
            d.step_im = std::sin(a - b);
            d.bend_re = std::cos(-2.0 * b);
            d.bend_im = std::sin(-2.0 * b);
            d.env = 1.0;
            d.env_step = std::exp(-static_cast<double>(d.decay) / 48000.0);
        }
        d.age += 1;
        const float e = static_cast<float>(d.env);
        const float v = static_cast<float>(d.osc_im) * e * d.amp;
        right += v * d.pan;
        left += v * (1.0f - d.pan);
        rotate(d.osc_re, d.osc_im, d.step_re, d.step_im);
        rotate(d.step_re, d.step_im, d.bend_re, d.bend_im);
        d.env *= d.env_step;
        if (e > 0.002f) L.drops[keep++] = d;
    }
    L.drops.resize(keep);
}

// ---- Event voices -------------------------------------------------------------

void start_event(AmbienceEvent& ev) {
    const double len = ev.length > 0 ? static_cast<double>(ev.length) : 1.0;
    ev.b_re = 1.0;
    ev.b_im = 0.0;
    ev.b_step_re = std::cos(PI_D / len);
    ev.b_step_im = std::sin(PI_D / len);
    ev.a_re = 1.0;
    ev.a_im = 0.0;
    ev.inv_length = 1.0f / static_cast<float>(len);
    ev.gain_l = std::sqrt(1.0f - ev.pan);
    ev.gain_r = std::sqrt(ev.pan);
    if (ev.kind == EVENT_BUBBLE) {
        ev.a_step_re = std::exp(-static_cast<double>(ev.param) / 48000.0);
        ev.a_step_im = 0.0;
    } else {
        const double w = 2.0 * PI_D * ev.param / 48000.0;
        ev.a_step_re = std::cos(w);
        ev.a_step_im = std::sin(w);
    }
}

void render_events(std::vector<AmbienceEvent>& events, float& left, float& right) {
    constexpr float INV_RATE = 1.0f / 48000.0f;
    std::size_t keep = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        AmbienceEvent& ev = events[i];
        if (ev.delay > 0) {
            ev.delay -= 1;
            if (keep != i) events[keep] = ev;
            ++keep;
            continue;
        }
        if (ev.age >= ev.length) continue;
        if (ev.age == 0) start_event(ev);
        const float age = static_cast<float>(ev.age);
        const float t = age * INV_RATE;
        const float q = age * ev.inv_length;
        ev.age += 1;
        // b_im = sin(pi q), a = the bubble's e^(-param t) or the phasor of
        // 2 pi param t.
        const float arch = std::max(static_cast<float>(ev.b_im), 0.0f);
        float v = 0.0f;
        switch (ev.kind) {
        case EVENT_BUBBLE: {
            const float f = ev.f0 * (1.0f + 5.0f * t);
            ev.phase = frac(ev.phase + f * INV_RATE);
            v = std::min(t * 500.0f, 1.0f) * sin_cycles(ev.phase) * static_cast<float>(ev.a_re) *
                ev.amp;
            ev.a_re *= ev.a_step_re;
            break;
        }
        case EVENT_CHIRP: {
            const float vib = ev.param > 0.0f ? 450.0f * static_cast<float>(ev.a_im) : 0.0f;
            const float f = ev.f0 + (ev.f1 - ev.f0) * q + vib;
            ev.phase = frac(ev.phase + f * INV_RATE);
            v = sin_cycles(ev.phase) * (arch * std::sqrt(arch)) * ev.amp;
            rotate(ev.a_re, ev.a_im, ev.a_step_re, ev.a_step_im);
            break;
        }
        default: { // croak
            const float f = ev.f0 * (1.0f - 0.08f * q);
            ev.phase = frac(ev.phase + f * INV_RATE);
            const float s1 = sin_cycles(ev.phase);
            const float c1 = cos_cycles(ev.phase);
            // sin th + 0.5 sin 2th + 0.3 sin 3th
            const float a = s1 + 0.5f * (2.0f * s1 * c1) + 0.3f * (s1 * (3.0f - 4.0f * s1 * s1));
            const float pulse = 0.5f + 0.5f * static_cast<float>(ev.a_re);
            v = std::sqrt(arch) * pulse * pulse * pulse * a * 0.55f * ev.amp;
            rotate(ev.a_re, ev.a_im, ev.a_step_re, ev.a_step_im);
            break;
        }
        }
        rotate(ev.b_re, ev.b_im, ev.b_step_re, ev.b_step_im);
        right += v * ev.gain_r;
        left += v * ev.gain_l;
        if (keep != i) events[keep] = ev;
        ++keep;
    }
    events.resize(keep);
}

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

// Rain and heavy rain: hiss (pink above a low-pass), a brown bed and drops.
void rain_layer(AmbienceLayer& L, const DropKind& k, float hiss, float lp_a, float bed,
                float& left, float& right) {
    float out[2];
    for (int ear = 0; ear < 2; ++ear) {
        const float p = pink_step(L.pink[ear], ambience_white(L.rng));
        const float b = brown_step(L.brown[ear], ambience_white(L.rng));
        const float lp = one_pole(L.smooth[ear][0], p, lp_a);
        out[ear] = hiss * (p - lp) + bed * b;
    }
    left = out[0];
    right = out[1];
    rain_drops(L, k, left, right);
}

void waves_layer(AmbienceLayer& L, float& left, float& right) {
    L.swell_clock += DT;
    if (L.swell_clock > L.interval) {
        L.swell_clock = 0.0;
        L.interval = 7.0 + 5.0 * static_cast<double>(ambience_draw(L.rng));
        L.swell_strength = 0.6f + 0.4f * ambience_draw(L.rng);
    }
    const float c = static_cast<float>(L.swell_clock);
    float e;
    if (c < 2.5f) {
        const float a = std::clamp(c / 2.5f, 0.0f, 1.0f);
        e = a * a * (3.0f - 2.0f * a);
    } else {
        e = std::exp(-(c - 2.5f) / 2.4f);
    }
    const float s = 0.12f + 0.88f * L.swell_strength * e;
    float out[2];
    for (int ear = 0; ear < 2; ++ear) {
        const float b = brown_step(L.brown[ear], ambience_white(L.rng));
        const float p = pink_step(L.pink[ear], ambience_white(L.rng));
        const float lo = one_pole(L.smooth[ear][0], p, 0.06f);
        const float hi = p - one_pole(L.smooth[ear][1], p, 0.25f);
        out[ear] = s * (1.4f * lo + 1.32f * b) + 0.55f * s * s * hi;
    }
    left = out[0];
    right = out[1];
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
    const float rumble =
        (1.0f - yd * yd * yd * yd) * std::exp(-std::max(y - 0.35f, 0.0f) / (0.33f * D)) *
        swell_in * swell_in *
        (0.65f + 0.35f * std::sin(2.0f * std::sin(TWO_PI * 0.4f * y) + TWO_PI * 1.3f * y));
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

constexpr float STREAM_F_A = 0.19603428f; // 1500 Hz
constexpr float STREAM_F_B = 0.05497095f; // 420 Hz

void stream_layer(AmbienceLayer& L, float& left, float& right) {
    L.clock += DT;
    float out[2];
    for (int ear = 0; ear < 2; ++ear) {
        const float p = pink_step(L.pink[ear], ambience_white(L.rng));
        auto& st = L.svf[ear];
        const float a = svf_band(st[0], st[1], p, STREAM_F_A, 0.9f);
        const float b = svf_band(st[2], st[3], p, STREAM_F_B, 1.2f);
        const double phi = ear == 0 ? 0.0 : 1.7 / (2.0 * PI_D);
        const float level = 0.75f + 0.25f * sin_cycles_d(0.37 * L.clock + phi);
        out[ear] = level * (0.55f * a + 0.35f * b);
    }
    if (L.events.size() < STREAM_EVENT_CAP) {
        if (ambience_draw(L.rng) < 0.0009375f) {
            AmbienceEvent ev{};
            ev.f0 = 380.0f + 1100.0f * ambience_draw(L.rng);
            ev.f1 = ev.f0;
            ev.param = 30.0f + 40.0f * ambience_draw(L.rng);
            const float ua = ambience_draw(L.rng);
            ev.amp = 0.03f + 0.09f * ua * ua;
            ev.pan = ambience_draw(L.rng);
            ev.length = 5760;
            ev.kind = EVENT_BUBBLE;
            L.events.push_back(ev);
        }
    }
    left = out[0];
    right = out[1];
    render_events(L.events, left, right);
}

void birds_layer(AmbienceLayer& L, float& left, float& right) {
    L.countdown -= DT;
    if (L.countdown <= 0.0) {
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
            ev.delay = ambience_frames(start);
            ev.length = ambience_frames(dur);
            switch (type) {
            case 0: ev.f0 = 4200.0f + 1200.0f * v; ev.f1 = 2400.0f + 600.0f * v; ev.param = 0.0f; break;
            case 1: ev.f0 = 2200.0f + 500.0f * v; ev.f1 = 3800.0f + 700.0f * v; ev.param = 0.0f; break;
            case 2: ev.f0 = 2800.0f + 800.0f * v; ev.f1 = 2900.0f + 800.0f * v; ev.param = 25.0f + 15.0f * v; break;
            default: ev.f0 = 3300.0f + 400.0f * v; ev.f1 = ev.f0; ev.param = 0.0f; break;
            }
            ev.amp = (1.0f - 0.06f * static_cast<float>(i)) * base;
            ev.pan = pan;
            ev.kind = EVENT_CHIRP;
            L.events.push_back(ev);
            start += dur + 0.04f + 0.1f * ambience_draw(L.rng);
        }
    }
    left = 0.0f;
    right = 0.0f;
    render_events(L.events, left, right);
}

void frogs_layer(AmbienceLayer& L, float& left, float& right) {
    L.countdown -= DT;
    if (L.countdown <= 0.0) {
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
            ev.delay = ambience_frames(start);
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
    left = 0.0f;
    right = 0.0f;
    render_events(L.events, left, right);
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

// svf_tuning for centre frequencies below 7639 Hz, where it takes its series.
inline float svf_tuning_low(float fc) {
    const float x = AMBIENCE_PI * fc / 48000.0f;
    const float x2 = x * x;
    return 2.0f * x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f +
                       x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f)))));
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
            fa[0][i] = svf_tuning_low(380.0f * m);
            fb[0][i] = svf_tuning_low(1050.0f * m);
            level[0][i] = 0.7f + 0.3f * sin_cycles_small(clock[i] / 7.3 + 0.0);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const float m = 1.0f + 0.05f * sin_cycles_small(clock[i] / 11.0 + PHI);
            fa[1][i] = svf_tuning_low(380.0f * m);
            fb[1][i] = svf_tuning_low(1050.0f * m);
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

void stream_block(AmbienceLayer& L, float* left, float* right, std::size_t count) {
    constexpr double PHI = 1.7 / (2.0 * PI_D);
    double clock[STRETCH];
    float level[2][STRETCH];
    for (std::size_t base = 0; base < count; base += STRETCH) {
        const std::size_t n = std::min(STRETCH, count - base);
        if (!advance_stretch_clock(L, clock, n)) {
            for (std::size_t i = 0; i < n; ++i) stream_layer(L, left[base + i], right[base + i]);
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            level[0][i] = 0.75f + 0.25f * sin_cycles_small(0.37 * clock[i] + 0.0);
            level[1][i] = 0.75f + 0.25f * sin_cycles_small(0.37 * clock[i] + PHI);
        }
        std::uint64_t rng = L.rng;
        auto pl = L.pink[0], pr = L.pink[1];
        auto sl = L.svf[0], sr = L.svf[1];
        for (std::size_t i = 0; i < n; ++i) {
            const float p0 = pink_step(pl, ambience_white(rng));
            const float a0 = svf_band(sl[0], sl[1], p0, STREAM_F_A, 0.9f);
            const float b0 = svf_band(sl[2], sl[3], p0, STREAM_F_B, 1.2f);
            float out_l = level[0][i] * (0.55f * a0 + 0.35f * b0);
            const float p1 = pink_step(pr, ambience_white(rng));
            const float a1 = svf_band(sr[0], sr[1], p1, STREAM_F_A, 0.9f);
            const float b1 = svf_band(sr[2], sr[3], p1, STREAM_F_B, 1.2f);
            float out_r = level[1][i] * (0.55f * a1 + 0.35f * b1);
            if (L.events.size() < STREAM_EVENT_CAP) {
                if (ambience_draw(rng) < 0.0009375f) {
                    AmbienceEvent ev{};
                    ev.f0 = 380.0f + 1100.0f * ambience_draw(rng);
                    ev.f1 = ev.f0;
                    ev.param = 30.0f + 40.0f * ambience_draw(rng);
                    const float ua = ambience_draw(rng);
                    ev.amp = 0.03f + 0.09f * ua * ua;
                    ev.pan = ambience_draw(rng);
                    ev.length = 5760;
                    ev.kind = EVENT_BUBBLE;
                    L.events.push_back(ev);
                }
            }
            if (!L.events.empty()) render_events(L.events, out_l, out_r);
            left[base + i] = out_l;
            right[base + i] = out_r;
        }
        L.rng = rng;
        L.pink[0] = pl;
        L.pink[1] = pr;
        L.svf[0] = sl;
        L.svf[1] = sr;
    }
}

template <typename Frame>
void frames_of(AmbienceLayer& L, float* left, float* right, std::size_t count, Frame frame) {
    for (std::size_t i = 0; i < count; ++i) frame(L, left[i], right[i]);
}

} // namespace

void render_ambience_block(AmbienceLayer& layer, unsigned l, float* left, float* right,
                           std::size_t count) {
    switch (l) {
    case AMBIENCE_PINK: frames_of(layer, left, right, count, pink_layer); return;
    case AMBIENCE_BROWN: frames_of(layer, left, right, count, brown_layer); return;
    case AMBIENCE_RAIN:
        frames_of(layer, left, right, count, [](AmbienceLayer& L, float& a, float& b) {
            rain_layer(L, RAIN_DROPS, 0.95f, 0.1f, 0.432f, a, b);
        });
        return;
    case AMBIENCE_WAVES: frames_of(layer, left, right, count, waves_layer); return;
    case AMBIENCE_SEASHELL: seashell_block(layer, left, right, count); return;
    case AMBIENCE_HEAVY_RAIN:
        frames_of(layer, left, right, count, [](AmbienceLayer& L, float& a, float& b) {
            rain_layer(L, HEAVY_RAIN_DROPS, 1.0f, 0.05f, 0.672f, a, b);
        });
        return;
    case AMBIENCE_THUNDER: frames_of(layer, left, right, count, thunder_layer); return;
    case AMBIENCE_STREAM: stream_block(layer, left, right, count); return;
    case AMBIENCE_BIRDS: frames_of(layer, left, right, count, birds_layer); return;
    case AMBIENCE_FROGS: frames_of(layer, left, right, count, frogs_layer); return;
    default:
        for (std::size_t i = 0; i < count; ++i) left[i] = right[i] = 0.0f;
        return;
    }
}

AmbienceLayer::AmbienceLayer(SeedTag, std::uint64_t seed) : rng(seed) {}

AmbienceLayer::AmbienceLayer(std::size_t index)
    : rng(AMBIENCE_SEEDS[index < AMBIENCE_LAYER_COUNT ? index : 0]) {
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
    switch (l) {
    case AMBIENCE_PINK: pink_layer(layer, left, right); return;
    case AMBIENCE_BROWN: brown_layer(layer, left, right); return;
    case AMBIENCE_RAIN: rain_layer(layer, RAIN_DROPS, 0.95f, 0.1f, 0.432f, left, right); return;
    case AMBIENCE_WAVES: waves_layer(layer, left, right); return;
    case AMBIENCE_SEASHELL: seashell_layer(layer, left, right); return;
    case AMBIENCE_HEAVY_RAIN: rain_layer(layer, HEAVY_RAIN_DROPS, 1.0f, 0.05f, 0.672f, left, right); return;
    case AMBIENCE_THUNDER: thunder_layer(layer, left, right); return;
    case AMBIENCE_STREAM: stream_layer(layer, left, right); return;
    case AMBIENCE_BIRDS: birds_layer(layer, left, right); return;
    case AMBIENCE_FROGS: frogs_layer(layer, left, right); return;
    default: left = 0.0f; right = 0.0f; return;
    }
}

} // namespace miravel
