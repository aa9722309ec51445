#include <gtest/gtest.h>

#include "audio/audio_test_util.h"
#include "audio/synth_engine.h"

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

}  // namespace
}  // namespace miravel
