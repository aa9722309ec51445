#include <gtest/gtest.h>

#include "audio/audio_test_util.h"
#include "audio/synth_engine.h"
#include "settings/breath_phase.h"

namespace miravel {
namespace {

using namespace testutil;

AudioParams breathing(std::uint64_t guide, bool chime) {
  AudioParams p;
  p.breath_on = true;
  p.breath_pattern = {4.0f, 2.0f, 6.0f, 0.0f};
  p.breath_elapsed = 0.0;
  p.breath_guide = guide;
  p.breath_volume = 1.0f;
  p.chime = chime;
  return p;
}

TEST(BreathCue, ToneRisesWhileBreathingInAndFallsWhileBreathingOut) {
  SynthEngine e;
  auto s = render(e, breathing(1, false), 12.0);
  auto f = [&](double t) { return dominant_frequency(s.left, at(t), at(0.2), 160, 280, 1); };
  EXPECT_LT(f(0.67), f(1.87));
  EXPECT_LT(f(1.87), f(3.07));
  EXPECT_GT(f(6.87), f(8.87));
  EXPECT_GT(f(8.87), f(10.87));
  // The hold stays at the top: about 261.6 Hz.
  EXPECT_NEAR(f(4.5), 261.6, 2.0);
  EXPECT_EQ(s.left, s.right);
}

TEST(BreathCue, ChimesMarkThePhaseChanges) {
  SynthEngine e;
  auto s = render(e, breathing(3, true), 7.0);
  for (double t : {0.0, 3.87, 5.87}) EXPECT_GT(peak(s.left, at(t), at(0.2)), 0.05) << t;
  const double hold_chime = peak(s.left, at(3.87), at(0.2));
  EXPECT_LT(peak(s.left, at(3.17), at(0.6)), 0.5 * hold_chime);
}

TEST(BreathCue, BreathNoiseSwellsOnlyWhileBreathing) {
  SynthEngine e;
  auto s = render(e, breathing(2, false), 6.0);
  const double mid_inhale = rms(s.left, at(1.47), at(0.8));
  EXPECT_GT(mid_inhale, 0.01);
  EXPECT_LT(rms(s.left, at(4.47), at(0.8)), mid_inhale / 5.0);
  EXPECT_NE(s.left, s.right);  // each ear has its own noise
}

TEST(BreathCue, ClockFollowsOnlyLargeJumps) {
  SynthEngine e;
  AudioParams p = breathing(3, true);
  std::vector<std::int16_t> b(2 * BLOCK_FRAMES);
  e.render_block(p, 0, 0, b.data(), b.size());
  ASSERT_EQ(e.strikes().size(), 1u);  // the inhale chime at the start
  // A received time within 0.25 s of the engine's own clock changes nothing.
  p.breath_elapsed = 0.05;
  e.render_block(p, 0, 0, b.data(), b.size());
  EXPECT_EQ(e.strikes().size(), 1u);
  EXPECT_NEAR(e.breath_clock(), 2.0 * BLOCK_FRAMES / 48000.0, 1e-9);
  // A jump resets the clock 0.13 s ahead and strikes the chime of the phase then current.
  p.breath_elapsed = 4.5;
  e.render_block(p, 0, 0, b.data(), b.size());
  EXPECT_NEAR(e.breath_clock(), 4.63 + BLOCK_FRAMES / 48000.0, 1e-9);
  ASSERT_EQ(e.strikes().size(), 2u);
  EXPECT_EQ(e.strikes().back().kind, 5u);  // hold chime
}

TEST(BreathCue, TooShortPatternGivesSteadyLowTone) {
  SynthEngine e;
  AudioParams p = breathing(0, true);
  p.breath_pattern = {0.1f, 0.1f, 0.1f, 0.1f};
  auto s = render(e, p, 2.0);
  EXPECT_EQ(e.strikes().size(), 1u);
  EXPECT_EQ(e.strikes()[0].kind, 3u);
  // Tone of amplitude 0.1 / 1.65 at 174.6 Hz, no noise.
  EXPECT_NEAR(tone_amplitude(s.left, at(1.0), at(1.0), 174.6), 0.1 / 1.65, 0.004);
  EXPECT_EQ(s.left, s.right);
}

TEST(BreathCue, NoDropoutWhereAPhaseEndsOnAFrame) {
  // A clock reading a hair before the end of the inhale (its progress rounds
  // to 1) must give the cue's sound like its neighbours, not a silent frame.
  const AudioParams base = breathing(0, false);
  const std::size_t k = 48000;  // frame that reads the end; the cue is at full gain by then
  auto reading = [](double elapsed, std::size_t frame) {
    double c = elapsed + 0.13;  // how the engine steps its clock
    for (std::size_t i = 0; i <= frame; ++i) c += 1.0 / 48000.0;
    return c;
  };
  AudioParams p = base;
  p.breath_elapsed = 4.0 - 0.13 - (k + 1) / 48000.0;
  p.breath_elapsed += (4.0 - 2e-9) - reading(p.breath_elapsed, k);
  const BreathPhase ph = breath_phase_at(p.breath_pattern, reading(p.breath_elapsed, k));
  ASSERT_EQ(ph.phase, 0u);
  ASSERT_EQ(ph.progress, 1.0f);

  SynthEngine e;
  const auto s = render(e, p, 1.1);
  for (const auto* ear : {&s.left, &s.right}) {
    const auto& x = *ear;
    // The tone is smooth: a frame lies close to the mean of its neighbours.
    const double mean = 0.5 * (x[k - 1] + x[k + 1]);
    ASSERT_GT(std::fabs(mean), 0.01);
    EXPECT_NEAR(x[k], mean, 0.002);
  }
}

}  // namespace
}  // namespace miravel
