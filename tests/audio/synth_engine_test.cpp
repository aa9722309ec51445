/*
 * Tests for SynthEngine, which fills interleaved stereo int16 buffers at 48 kHz from AudioParams
 * and from test-strike and end-sound counters. They also cover the free functions it relies on:
 * the soft limiter, the glide coefficients, strike voice lengths, waveforms and the 24-voice
 * queue. Music checks read tone amplitudes over a one-second window once the gains have settled.
 * Strike checks compare what the engine queued, or its summed output, against a direct per-voice
 * reference.
 */
#include "audio/synth_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/audio_test_util.h"

namespace miravel {
namespace {

using namespace testutil;

// Every source is switched off, including an ambience mask of 0, so the engine has nothing to mix
// and must write exact zeros.
AudioParams silent() {
  AudioParams p;
  p.music_on = false;
  p.effects_on = false;
  p.breath_on = false;
  p.ambience = 0;
  return p;
}

// Builds on silent() so that only the music layer sounds. Judging by the tests below, mode 0 is
// binaural, 1 is isochronic and 2 is a pure tone.
AudioParams tones(std::uint64_t mode, float c1, float c2, float beat, float volume = 1.0f) {
  AudioParams p = silent();
  p.music_on = true;
  p.music_mode = mode;
  p.carrier_hz = c1;
  p.carrier2_hz = c2;
  p.beat_hz = beat;
  p.music_volume = volume;
  return p;
}

TEST(SynthEngine, EverythingOffIsExactlyZero) {
  SynthEngine e;
  // Pre-filled with 77 so that the zero check proves every sample was written, not just left
  // alone.
  std::vector<std::int16_t> b(4096, 77);
  e.render_block(silent(), 0, 0, b.data(), b.size());
  for (auto v : b) ASSERT_EQ(v, 0);
}

TEST(SynthEngine, BinauralLeftHoldsCarrierRightHoldsCarrierPlusBeat) {
  SynthEngine e;
  auto s = render(e, tones(0, 852, 0, 6), 2.0);
  // Starting at 1 s means the 0.15 s music glide has run about 6.7 time constants, so levels are
  // within e^-6.7 of their targets.
  const std::size_t from = at(1.0), n = 48000;
  // 852 + 6 = 858 Hz sits in the right ear only, and the bare carrier sits in the left ear only.
  EXPECT_NEAR(tone_amplitude(s.left, from, n, 852), 0.45, 0.01);
  EXPECT_LT(tone_amplitude(s.left, from, n, 858), 0.005);
  EXPECT_NEAR(tone_amplitude(s.right, from, n, 858), 0.45, 0.01);
  EXPECT_LT(tone_amplitude(s.right, from, n, 852), 0.005);
}

TEST(SynthEngine, PureToneBothEarsBothCarriersAtHalfLevel) {
  SynthEngine e;
  // Mode 2 puts both carriers in both ears at half the single-tone level, 0.225 each, and ignores
  // the beat.
  auto s = render(e, tones(2, 852, 963, 6), 2.0);
  const std::size_t from = at(1.0), n = 48000;
  for (auto* ch : {&s.left, &s.right}) {
    EXPECT_NEAR(tone_amplitude(*ch, from, n, 852), 0.225, 0.006);
    EXPECT_NEAR(tone_amplitude(*ch, from, n, 963), 0.225, 0.006);
    EXPECT_LT(tone_amplitude(*ch, from, n, 858), 0.003);  // beat has no effect
    EXPECT_LT(peak(*ch, from, n), 0.99);
  }
}

TEST(SynthEngine, IsochronicPulseFallsSilentBeatTimesPerSecond) {
  SynthEngine e;
  auto s = render(e, tones(1, 852, 0, 6), 3.1);  // the windows below reach 3.05 s
  // 1 ms RMS windows over the second from 2 s: count entries into near-silence.
  int silences = 0;
  bool quiet = false;
  // There are 1000 windows of 48 frames each. A silence is counted only on the transition into
  // quiet, so one gap in a pulse adds exactly one.
  for (std::size_t w = 0; w < 1000; ++w) {
    const double r = rms(s.left, at(2.05) + w * 48, 48);
    const bool q = r < 0.002;
    if (q && !quiet) ++silences;
    quiet = q;
  }
  // A beat of 6 Hz gives six pulses, and so six entries into silence, in one second.
  EXPECT_EQ(silences, 6);
  // Both ears carry the same tone.
  EXPECT_EQ(s.left, s.right);
}

TEST(SynthEngine, BreathModulationPeaksAtFourSecondsAndDipsBeforeTen) {
  SynthEngine e;
  AudioParams p = tones(2, 1000, 0, 6);
  // Breath modulation on a 1 kHz pure tone: the 20 ms window at 4 s should reach full level, and
  // the one just before 10 s should be down to 0.3 of it.
  p.modulation = 2;
  auto s = render(e, p, 10.0);
  const double top = peak(s.left, at(3.99), at(0.02));
  const double low = peak(s.left, at(9.97), at(0.02));
  EXPECT_NEAR(top, 0.45, 0.005);
  EXPECT_NEAR(low, 0.45 * 0.3, 0.01);
}

TEST(SoftLimiter, KnownValuesAndBounds) {
  // The output scale is 32000, so 0.7 gives 22400. Values up to 0.7 pass through unchanged (0.5
  // stays exact), and above that they bend towards 1: 2.0 lands at 31996/32000.
  EXPECT_EQ(to_sample(soft_limit(2.0f)), 31996);
  EXPECT_EQ(to_sample(soft_limit(-2.0f)), -31996);
  EXPECT_EQ(to_sample(soft_limit(0.7f)), 22400);
  EXPECT_EQ(soft_limit(0.5f), 0.5f);
  const float big = std::numeric_limits<float>::max();
  // The inputs run from just above the knee up to the float extremes and infinities. None may
  // exceed 32000 once converted.
  for (float v : {0.71f, 1.0f, 3.0f, 1e6f, big, -big, std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()}) {
    const int s = to_sample(soft_limit(v));
    EXPECT_LE(std::abs(s), 32000) << v;
  }
  // to_sample turns NaN into 0 and clamps anything out of range to the int16 limits.
  EXPECT_EQ(to_sample(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(to_sample(5.0f), 32767);
  EXPECT_EQ(to_sample(-5.0f), -32768);
}

TEST(SynthEngine, EverythingOnStaysWithinLimiter) {
  SynthEngine e;
  AudioParams p = tones(0, 852, 963, 6);
  // 0x7FE sets mask bits 1 through 10, which switches on every ambience layer the test can reach.
  p.ambience = 0x7FE;
  p.ambience_volume = 1.0f;
  p.effects_on = true;
  p.effect_sound = 1;
  p.effect_interval = 0.5f;
  p.effect_volume = 1.0f;
  p.breath_on = true;
  p.breath_volume = 1.0f;
  std::vector<std::int16_t> b(4096);
  // There are 60 blocks of 2048 frames, about 2.56 s in all, so several 0.5 s strikes overlap the
  // tones, the ambience and the breath sound.
  for (int k = 0; k < 60; ++k) {
    e.render_block(p, 0, 0, b.data(), b.size());
    for (auto v : b) ASSERT_LE(std::abs(int(v)), 32000);
  }
}

TEST(Glide, CoefficientsAndShape) {
  // These are one-pole coefficients, 1 - e^(-1/(tau*48000)), with tau 0.15 s and 0.4 s. The check
  // compares for exact equality.
  EXPECT_EQ(GLIDE_K_FAST, 1.0f - std::exp(-1.0f / (0.15f * 48000.0f)));
  EXPECT_EQ(GLIDE_K_SLOW, 1.0f - std::exp(-1.0f / (0.4f * 48000.0f)));
  SynthEngine e;
  AudioParams p = tones(2, 440, 0, 6, 0.5f);  // target 0.25
  std::vector<std::int16_t> b(2 * 7200);      // 0.15 s = one time constant
  e.render_block(p, 0, 0, b.data(), b.size());
  // A fresh engine starts its music gain at 0, so 7200 frames at the fast coefficient reach 1 -
  // e^-1 of the target.
  EXPECT_NEAR(e.music_gain(), 0.25 * (1.0 - std::exp(-1.0)), 1e-4);
  // Ambience fades out with 0.4 s and stops being computed at 1e-5.
  p = silent();
  // Only layer 1 is enabled, with its gain rising at the 0.4 s time constant.
  p.ambience = 1u << 1;
  p.ambience_volume = 1.0f;
  auto s = render(e, p, 2.0);
  // A 2 s rise at tau 0.4 covers 5 time constants: 1 - e^-5.
  EXPECT_NEAR(e.layer_gain(1), 1.0 - std::exp(-2.0 / 0.4), 1e-3);
  p.ambience = 0;
  s = render(e, p, 0.4);
  // Once the layer is off, 0.4 s of decay multiplies the gain by e^-1.
  EXPECT_NEAR(e.layer_gain(1), (1.0 - std::exp(-5.0)) * std::exp(-1.0), 1e-3);
  s = render(e, p, 6.0);
  EXPECT_LE(e.layer_gain(1), SILENT_GAIN);
  // From about 0.37, falling below 1e-5 takes 0.4 * ln(0.37/1e-5), about 4.2 s. By 5 s the layer
  // is no longer computed, so the output is exact zeros.
  for (std::size_t i = at(5.0); i < s.left.size(); ++i) ASSERT_EQ(s.left[i], 0.0f);
}

TEST(SynthEngine, FreshEnginesRenderIdenticalSamples) {
  AudioParams p = tones(1, 300, 500, 7);
  p.modulation = 3;
  p.ambience = 0x7FE;
  p.effects_on = true;
  p.effect_sound = 2;
  p.effect_interval = 0.5f;
  p.breath_on = true;
  SynthEngine a, b;
  // The trailing 1, 1 also fire a test strike and an end sound. Each run uses its own fresh
  // engine, so any hidden shared state would show as a difference.
  auto sa = render(a, p, 3.0, 1, 1);
  auto sb = render(b, p, 3.0, 1, 1);
  EXPECT_EQ(sa.left, sb.left);
  EXPECT_EQ(sa.right, sb.right);
  // This guards against the two runs matching only because both are silent.
  EXPECT_GT(peak(sa.left, 0, sa.left.size()), 0.05);
}

TEST(SynthEngine, OddAndTinyBlocksTakeCountersWithoutRendering) {
  SynthEngine e;
  AudioParams p = silent();
  std::vector<std::int16_t> b(4097, 123);
  // A count of 1 cannot hold a stereo frame, so nothing is written. The counters are still taken,
  // though, and the new voice stays at sample 0.
  e.render_block(p, 1, 0, b.data(), 1);  // test strike queued, nothing written
  EXPECT_EQ(e.strikes().size(), 1u);
  EXPECT_EQ(e.strikes()[0].sample, 0u);
  EXPECT_EQ(b[0], 123);
  // For 4097 samples, the first 4096 are written and the odd last one is untouched. An unchanged
  // strike counter queues nothing new.
  e.render_block(p, 1, 0, b.data(), b.size());
  EXPECT_EQ(e.strikes().size(), 1u);  // same count: no second strike
  EXPECT_EQ(b[4096], 123);
  EXPECT_NE(b[200], 0);
}

// One fresh-engine scenario: the effect switch, the sound kind, the counter values given to a
// block of 0 samples, and the expected number of queued voices.
struct StrikeCase {
  const char* name;
  bool effects_on;
  std::uint64_t sound;
  std::uint32_t strike_count;
  std::uint32_t end_count;
  std::size_t queued;
};

TEST(SynthEngine, OneOffStrikeCounting) {
  // The rows spell out the rules. A rise in the strike counter queues one voice even with effects
  // off. Switching effects on queues one more for sounds 1 and 2 but not for sound 3. Sound 3
  // takes no test strike at all, yet the end sound still plays. A jump of 5 in the end counter
  // queues a single voice, so the default end sound is one that strikes.
  const StrikeCase cases[] = {
      {"test strike, effects off", false, 0, 1, 0, 1},
      {"test strike with switch-on", true, 1, 1, 0, 2},
      {"switch-on only", true, 2, 0, 0, 1},
      {"file sound: no test strike", false, 3, 1, 0, 0},
      {"file sound: no switch-on", true, 3, 0, 0, 0},
      {"file sound: end sound still", true, 3, 1, 1, 1},
      {"end sound alone", false, 0, 0, 5, 1},
  };
  for (const auto& c : cases) {
    SynthEngine e;
    AudioParams p = silent();
    p.effects_on = c.effects_on;
    p.effect_sound = c.sound;
    std::vector<std::int16_t> b(2);
    e.render_block(p, c.strike_count, c.end_count, b.data(), 0);
    EXPECT_EQ(e.strikes().size(), c.queued) << c.name;
    // The same counters again strike nothing more.
    e.render_block(p, c.strike_count, c.end_count, b.data(), 0);
    EXPECT_EQ(e.strikes().size(), c.queued) << c.name;
  }
  // End sound 0 queues nothing; 引磬 queues kind 2.
  SynthEngine e;
  AudioParams p = silent();
  p.end_sound = 0;
  std::vector<std::int16_t> b(2);
  e.render_block(p, 0, 1, b.data(), 0);
  EXPECT_TRUE(e.strikes().empty());
  p.end_sound = 2;
  // Only a change in the end counter strikes: going from 1 to 2 queues one voice of kind 2.
  e.render_block(p, 0, 2, b.data(), 0);
  ASSERT_EQ(e.strikes().size(), 1u);
  EXPECT_EQ(e.strikes()[0].kind, 2u);
}

// Each 2-sample block is one frame, and a voice at sample 1 was started in that frame. Onsets are
// the switch-on strike at frame 0, then every 24000 frames (0.5 s) from frame 23999.
TEST(SynthEngine, PeriodicStrikeOnsets) {
  SynthEngine e;
  AudioParams p = silent();
  p.effects_on = true;
  p.effect_sound = 0;
  p.effect_interval = 0.5f;
  std::vector<std::size_t> onsets;
  std::int16_t b[2];
  for (std::size_t f = 0; f < 80000; ++f) {
    e.render_block(p, 0, 0, b, 2);
    for (const auto& v : e.strikes())
      if (v.sample == 1) onsets.push_back(f);
  }
  EXPECT_EQ(onsets, (std::vector<std::size_t>{0, 23999, 47999, 71999}));
}

TEST(StrikeVoice, LengthsAndQueue) {
  // A StrikeVoice is built from kind, sample position, tail and gain. render_strike_voice adds one
  // frame to the sum and returns false once the voice has ended.
  StrikeVoice fish{0, 0, 1.0, 1.0f};
  float sum = 0.0f;
  std::size_t rendered = 0;
  while (render_strike_voice(sum, fish)) ++rendered;
  // 21601 true calls cover frames 0 to 21600 inclusive, which is 0.45 s at 48 kHz.
  EXPECT_EQ(rendered, 21601u);
  // A kind-1 voice lasts 16 times its tail: 4 gives 64 s and 0.2 gives 3.2 s.
  EXPECT_DOUBLE_EQ(strike_voice_length(1, 4.0), 64.0);
  EXPECT_NEAR(strike_voice_length(1, 0.2), 3.2, 1e-12);
  StrikeVoice bowl{1, 64 * 48000, 4.0, 1.0f};
  // The frame that falls exactly on the length still renders, and only the next call ends the
  // voice.
  EXPECT_TRUE(render_strike_voice(sum, bowl));
  EXPECT_FALSE(render_strike_voice(sum, bowl));
  // Every sound starts at exactly zero.
  for (std::uint64_t k = 0; k <= 6; ++k) {
    StrikeVoice v{k, 0, 1.0, 1.0f};
    float s0 = 0.0f;
    EXPECT_TRUE(render_strike_voice(s0, v));
    EXPECT_EQ(s0, 0.0f) << k;
  }
  std::vector<StrikeVoice> q;
  // The queue keeps 24 voices. The 25th push drops the oldest voice (sample 0), so samples 1 to 24
  // remain.
  for (std::uint64_t i = 0; i < 25; ++i) queue_strike_voice(q, StrikeVoice{0, i, 1.0, 1.0f});
  ASSERT_EQ(q.size(), 24u);
  EXPECT_EQ(q.front().sample, 1u);
  EXPECT_EQ(q.back().sample, 24u);
}

TEST(StrikeVoice, BowlTailAndPitch) {
  // Each call plays one end sound of the given kind and tail on a fresh engine, with the end
  // counter at 1 and effects off.
  auto strike = [](std::uint64_t kind, float tail) {
    SynthEngine e;
    AudioParams p = silent();
    p.end_sound = kind;
    p.effect_volume = 1.0f;
    p.tail = tail;
    return render(e, p, 3.2, 0, 1);
  };
  // With tail 0.3 the bowl has almost died out by 3 s, while tail 3.0 still sounds above 0.08.
  EXPECT_LT(peak(strike(1, 0.3f).left, at(3.0), at(0.1)), 0.02);
  auto long_bowl = strike(1, 3.0f);
  EXPECT_GT(peak(long_bowl.left, at(3.0), at(0.1)), 0.08);
  // 236 Hz is the bowl's lowest partial, and 1320 Hz is the first partial of the kind-2 bell in
  // direct_strike.
  EXPECT_GT(tone_amplitude(long_bowl.left, 0, at(0.5), 236), 0.05);
  EXPECT_EQ(long_bowl.left, long_bowl.right);  // mono
  EXPECT_GT(tone_amplitude(strike(2, 1.0f).left, 0, at(0.5), 1320), 0.05);
}

TEST(StrikeVoice, PeriodicStrikesRiseSharply) {
  SynthEngine e;
  AudioParams p = silent();
  p.effects_on = true;
  p.effect_volume = 1.0f;
  p.effect_interval = 2.0f;
  for (std::uint64_t sound : {0u, 1u, 2u}) {
    SynthEngine eng;
    p.effect_sound = sound;
    auto s = render(eng, p, 6.5);
    EXPECT_LT(peak(s.left, 0, s.left.size()), 0.99);
    for (double t : {2.0, 4.0, 6.0}) {
      const std::size_t on = at(t) - 1;  // strikes at frames 0, 95999, ...
      const double after = peak(s.left, on, at(0.1));
      EXPECT_GT(after, 0.2) << sound << " " << t;
      if (sound == 0) {
        // For the wooden fish, the 10 ms before each onset must stay below the peak after it,
        // which shows a sharp attack.
        EXPECT_LT(peak(s.left, on - at(0.01), at(0.01)), after);
      }
    }
  }
}

// The waveforms written out with the library's sine and exponential, sample by
// sample: the runs computed side by side must give the same values.
double direct_strike(std::uint64_t kind, double t, double r) {
  // Radians per cycle, so that s(f) is a sine of f Hz at time t.
  const double w = 2.0 * 3.14159265358979323846;
  auto s = [&](double f) { return std::sin(w * f * t); };
  // Two slightly detuned partials mixed 0.6 to 0.4, which makes them beat slowly.
  auto pair = [&](double fa, double fb) { return 0.6 * s(fa) + 0.4 * s(fb); };
  const double T = strike_voice_length(kind, r);
  // The fade falls to 0 exactly at the voice length T. It multiplies the bowl and bell envelopes,
  // while the wooden fish has none.
  const double fade = 1.0 - std::pow(t / T, 6.0);
  double e = 0.0;
  if (kind == 0) {
    // The phase derivative is 760 + 228·e^(-70t) Hz, so the pitch falls from 988 Hz to 760 Hz. The
    // sub-octave (0.5φ) and the 2.31φ partial decay at their own rates.
    const double phi = w * (760.0 * t + (228.0 / 70.0) * (1.0 - std::exp(-70.0 * t)));
    e = 0.48 * (std::sin(phi) * std::exp(-34.0 * t) + 0.3 * std::sin(0.5 * phi) * std::exp(-24.0 * t) +
                0.45 * std::sin(2.31 * phi) * std::exp(-55.0 * t));
  } else if (kind == 1) {
    // The bowl's decay rates are divided by the tail r, so a larger tail stretches every partial's
    // ring.
    e = 0.22 * fade *
        (pair(236.0, 236.55) * std::exp(-0.33 * t / r) + 0.5 * pair(651.36, 652.26) * std::exp(-0.6 * t / r) +
         0.26 * pair(1239.0, 1240.4) * std::exp(-1.2 * t / r) + 0.12 * s(1958.8) * std::exp(-2.6 * t / r));
  } else {
    struct B {
      double p1a, p1b, p2a, p2b, p3, g;
    };
    const B bells[4] = {{1320.0, 1321.1, 3577.2, 3578.9, 6996.0, 0.4},
                        {988.0, 989.1, 2677.48, 2679.18, 5236.4, 0.2},
                        {740.0, 741.1, 2005.4, 2007.1, 3922.0, 0.2},
                        {880.0, 881.1, 2384.8, 2386.5, 4664.0, 0.14}};
    // Kinds 2 to 5 pick rows 0 to 3, and any kind above 5 uses the last row: kind 9 sounds like
    // kind 5.
    const B& b = bells[std::min<std::uint64_t>(kind, 5) - 2];
    e = b.g * fade *
        (pair(b.p1a, b.p1b) * std::exp(-0.85 * t / r) + 0.38 * pair(b.p2a, b.p2b) * std::exp(-1.8 * t / r) +
         0.16 * s(b.p3) * std::exp(-3.6 * t / r));
  }
  // This is a 2 ms linear attack, so t = 0 gives exactly 0 and t = 1 ms gives half level.
  return e * std::min(t / 0.002, 1.0);
}

TEST(StrikeVoice, RunsMatchTheWaveformsSampleBySample) {
  struct Case {
    std::uint64_t kind;
    double tail;
  };
  const Case cases[] = {{0, 1.0}, {1, 4.0}, {1, 0.2}, {2, 4.0}, {3, 1.0}, {4, 1.0}, {5, 1.0}, {9, 1.0}};
  std::vector<float> run(1000);
  for (const Case& c : cases) {
    const std::uint64_t frames = strike_voice_frames(strike_voice_length(c.kind, c.tail));
    // The start, a stretch part way that crosses runs, and the end.
    for (const std::uint64_t first : {std::uint64_t{0}, frames / 3 + 77, frames - run.size()}) {
      // The whole run is computed in one call and checked two ways. Against the library formulas
      // it must be within 1e-6 relative error, and against the one-sample function it must match
      // bit for bit.
      strike_voice_values(c.kind, c.tail, strike_voice_length(c.kind, c.tail), first, run.size(), run.data());
      double worst = 0.0;
      for (std::size_t i = 0; i < run.size(); ++i) {
        const double want = direct_strike(c.kind, static_cast<double>(first + i) / 48000.0, c.tail);
        // Adding 1e-6 to the denominator keeps samples near zero crossings from inflating the
        // relative error.
        worst = std::max(worst, std::fabs(run[i] - want) / (std::fabs(want) + 1e-6));
        ASSERT_EQ(run[i], strike_voice_value(c.kind, first + i, c.tail, strike_voice_length(c.kind, c.tail)));
      }
      EXPECT_LT(worst, 1e-6) << c.kind << " " << c.tail << " from " << first;
    }
  }
}

// The engine shares one waveform table between voices of the same kind and
// tail and computes the others a run ahead; its sum must be exactly that of
// rendering every voice on its own.
TEST(StrikeQueue, SharedTablesGiveExactlyTheDirectSum) {
  // The reference vector goes through the same 24-voice cap as the queue, so voice counts can be
  // compared frame by frame.
  StrikeQueue q;
  std::vector<StrikeVoice> ref;
  const auto push = [&](const StrikeVoice& v) {
    q.push(v);
    queue_strike_voice(ref, v);
  };
  for (std::size_t f = 0; f < 200000; ++f) {
    if (f % 7000 == 0) {
      // Periodic bowls, a second tail, a bell and a chime: more than 24 voices in all.
      push(StrikeVoice{(f / 7000) % 5 == 4 ? 2u : 1u, 0, (f / 7000) % 3 == 0 ? 2.5 : 1.0, 0.3f});
    }
    if (f == 3000) push(StrikeVoice{4, 0, 1.0, 0.5f});
    // Voices without a table: more long tails than tables, voices that start
    // part way, a kind above 5 and a wooden fish.
    if (f % 9001 == 500)
      push(StrikeVoice{(f / 9001) % 2 ? 2u : 1u, 0, 0.2 + 0.05 * static_cast<double>(f / 9001), 0.2f});
    if (f == 1234) push(StrikeVoice{1, 3 * 48000 + 77, 1.5, 0.4f});
    if (f == 4321) push(StrikeVoice{7, 255, 1.0, 0.6f});
    if (f == 6000) push(StrikeVoice{0, 21000, 1.0, 0.7f});
    float want = 0.0f;
    std::size_t kept = 0;
    for (auto& v : ref)
      if (render_strike_voice(want, v)) ref[kept++] = v;
    ref.resize(kept);
    const float got = q.render_frame();
    // Exact float equality: sharing tables and computing ahead must not change even the rounding.
    ASSERT_EQ(got, want) << f;
    ASSERT_EQ(q.voices().size(), ref.size()) << f;
  }
}

}  // namespace
}  // namespace miravel
