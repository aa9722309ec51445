#include "settings/breath_phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace miravel {
namespace {

struct PhaseCase {
  std::array<float, 4> d;
  double t;
  std::uint32_t phase;
  float progress;
  float level;
  float seconds_left;
  std::uint32_t cycle;
};

TEST(BreathPhaseAt, Table) {
  const PhaseCase cases[] = {
      // exhale, one sixth in
      {{4, 0, 6, 0}, 5.0, 2, 1.0f / 6.0f, 0.5f + 0.5f * std::cos(3.14159265f / 6.0f), 5.0f, 0},
      // box breathing, second cycle, three quarters into the hold
      {{4, 4, 4, 4}, 23.0, 1, 0.75f, 1.0f, 1.0f, 1},
      // before the start
      {{4, 0, 6, 0}, -2.0, 0, 0.0f, 0.0f, 4.0f, 0},
      // a rhythm shorter than half a second reports nothing at all
      {{0.1f, 0.1f, 0.1f, 0.1f}, 7.3, 0, 0.0f, 0.0f, 0.0f, 0},
      {{0.1f, 0.1f, 0.1f, 0.1f}, -1.0, 0, 0.0f, 0.0f, 0.0f, 0},
      // a zero-length hold is skipped: the exhale starts at 4 s
      {{4, 0, 6, 0}, 4.0, 2, 0.0f, 1.0f, 6.0f, 0},
      // hold after exhale is the remainder
      {{4, 4, 4, 4}, 14.0, 3, 0.5f, 0.0f, 2.0f, 0},
      // mid inhale of the third cycle
      {{4, 0, 6, 0}, 22.0, 0, 0.5f, 0.5f, 2.0f, 2},
      // negative durations count as zero
      {{-3, 0, 6, 0}, 3.0, 2, 0.5f, 0.5f, 3.0f, 0},
      // the cycle count saturates
      {{0.5f, 0, 0.5f, 0}, 1e12, 0, 0.0f, 0.0f, 0.5f, 4294967295u},
  };
  for (const PhaseCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.d[0] << "," << c.d[1] << "," << c.d[2] << "," << c.d[3] << " t=" << c.t);
    const BreathPhase p = breath_phase_at(c.d, c.t);
    EXPECT_EQ(p.phase, c.phase);
    EXPECT_NEAR(p.progress, c.progress, 1e-6);
    EXPECT_NEAR(p.level, c.level, 1e-6);
    EXPECT_NEAR(p.seconds_left, c.seconds_left, 1e-6);
    EXPECT_EQ(p.cycle, c.cycle);
  }
}

TEST(BreathPhaseAt, NotANumberTimeReadsAsStart) {
  const BreathPhase p = breath_phase_at(4, 0, 6, 0, std::nan(""));
  EXPECT_EQ(p.phase, 0u);
  EXPECT_EQ(p.progress, 0.0f);
  EXPECT_EQ(p.seconds_left, 4.0f);
}

TEST(BreathPatterns, PresetCycles) {
  const float cycles[] = {10, 16, 19, 10, 11};
  ASSERT_EQ(BREATH_PATTERNS.size(), 5u);
  for (std::size_t i = 0; i < BREATH_PATTERNS.size(); ++i) {
    const auto d = BREATH_PATTERNS[i].durations();
    EXPECT_EQ(d[0] + d[1] + d[2] + d[3], cycles[i]) << i;
  }
  EXPECT_EQ(BREATH_PATTERNS[2].name, "4-7-8 呼吸");
}

}  // namespace
}  // namespace miravel
