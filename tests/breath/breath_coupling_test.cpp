/*
 * Checks how breath settings drive the tunnel: the optional orb level, the travel factor, the
 * breath sound and the chosen durations, through the countdown, mid-exhale, finish and a custom
 * pattern.
 */
#include "breath/breath_coupling.h"

#include <gtest/gtest.h>

namespace miravel {
namespace {

TEST(BreathCoupling, LevelFactorAndSound) {
  BreathSettings b;                                  // background 融入通道, pattern 4-6
  EXPECT_FALSE(tunnel_breath_level(b).has_value());  // practice off
  EXPECT_EQ(breath_travel_factor(b), 1.0f);
  b.enabled = true;
  b.running = true;
  b.elapsed = -2.0;  // countdown
  EXPECT_EQ(tunnel_breath_level(b), 0.0f);
  EXPECT_EQ(breath_travel_factor(b), 0.15f);
  EXPECT_FALSE(breath_sound(b).breathing);
  // In 4-6, 7 s is 3 s into the 6 s exhale, which puts the level at 0.5.
  b.elapsed = 7.0;  // exhale half-way (4 s in, 6 s out)
  EXPECT_NEAR(*tunnel_breath_level(b), 0.5f, 1e-5f);
  EXPECT_NEAR(breath_travel_factor(b), -0.85f, 1e-5f);
  const BreathSound s = breath_sound(b);
  EXPECT_TRUE(s.breathing);
  EXPECT_EQ(s.pattern, (std::array<float, 4>{4, 0, 6, 0}));
  b.finished = true;
  EXPECT_EQ(tunnel_breath_level(b), 0.35f);
  // Background 0 drops the level even after finishing.
  b.background = 0;
  EXPECT_FALSE(tunnel_breath_level(b).has_value());
  b.pattern = 5;
  EXPECT_EQ(breath_durations(b), b.custom);
}

}  // namespace
}  // namespace miravel
