/*
 * Checks ChannelLook::from_channel against exact values for channels 0 and 1, checks that its
 * fields stay in their ranges for channel numbers up to the largest 64-bit value, and checks that
 * channel_number_from_filetime sends times before 1970 to one fallback number and spreads later
 * times below one million.
 */
#include "tunnel/channel_look.h"

#include <gtest/gtest.h>

#include <cmath>

namespace miravel {
namespace {

// The expected look of one channel number.
struct Row {
  std::uint64_t n;
  float seed, twist, arms, warm_arms, ray_n;
  std::array<float, 3> blue, warm;
};

TEST(ChannelLook, MatchesKnownChannels) {
  const Row rows[] = {
      {0, 873.8229f, 1.7255f, 2, 3, 40, {0.2604f, 0.2341f, 0.5173f}, {1, 0.7826f, 0.5058f}},
      {1, 384.1848f, 2.3721f, 4, 2, 54, {0.1587f, 0.2930f, 0.5000f}, {1, 0.8019f, 0.5483f}},
  };
  for (const auto& r : rows) {
    const auto l = ChannelLook::from_channel(r.n);
    EXPECT_NEAR(l.seed, r.seed, 1e-4) << r.n;
    // Tighter tolerances than for seed, whose value is near 900 where float steps are larger.
    EXPECT_NEAR(l.twist, r.twist, 6e-5) << r.n;
    EXPECT_EQ(l.arms, r.arms) << r.n;
    EXPECT_EQ(l.warm_arms, r.warm_arms) << r.n;
    EXPECT_EQ(l.ray_n, r.ray_n) << r.n;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(l.blue[c], r.blue[c], 6e-5) << r.n << " blue " << c;
      EXPECT_NEAR(l.warm[c], r.warm[c], 6e-5) << r.n << " warm " << c;
    }
  }
}

TEST(ChannelLook, EveryNumberGivesValuesInRange) {
  // Numbers around one million and the largest 64-bit value test wrap-around and values far
  // outside the usual range.
  for (std::uint64_t n : {2ULL, 999999ULL, 1000000ULL, 1000001ULL, 123456789012345ULL, ~0ULL}) {
    const auto l = ChannelLook::from_channel(n);
    EXPECT_GE(l.seed, 1.0f);
    EXPECT_LT(l.seed, 900.0f);
    EXPECT_GE(l.twist, 1.3f);
    EXPECT_LT(l.twist, 2.6f);
    EXPECT_TRUE(l.arms == 2 || l.arms == 3 || l.arms == 4) << l.arms;
    EXPECT_TRUE(l.warm_arms == 2 || l.warm_arms == 3) << l.warm_arms;
    EXPECT_GE(l.ray_n, 34.0f);
    EXPECT_LE(l.ray_n, 59.0f);
    EXPECT_EQ(l.warm[0], 1.0f);
    EXPECT_GE(l.warm[1], 0.78f);
    EXPECT_LT(l.warm[1], 0.88f);
  }
  // Channels 5 and 1000005 differ, so the look does not depend only on the number modulo one
  // million.
  EXPECT_NE(ChannelLook::from_channel(5).seed, ChannelLook::from_channel(1000005).seed);
}

TEST(RandomChannelNumber, FollowsTheClock) {
  // 1970-01-01 expressed in 100-ns ticks since 1601, the FILETIME origin.
  constexpr std::int64_t epoch = 116444736000000000LL;
  EXPECT_EQ(channel_number_from_filetime(0), 888969u);
  // Zero and the tick just before 1970 both give the same fallback number.
  EXPECT_EQ(channel_number_from_filetime(epoch - 1), 888969u);
  // One 100-ns tick after 1970 is ns = 100; the value for ns = 1 is the pre-1970 fallback.
  EXPECT_EQ(splitmix64_mix(0x3C6EF372FE94F829ULL) % 1000000u, 888969u);
  const auto a = channel_number_from_filetime(epoch + 17000000000000000LL);
  // Two times one tick apart give different channel numbers.
  const auto b = channel_number_from_filetime(epoch + 17000000000000001LL);
  EXPECT_LT(a, 1000000u);
  EXPECT_NE(a, b);
  EXPECT_LT(random_channel_number(), 1000000u);
}

}  // namespace
}  // namespace miravel
