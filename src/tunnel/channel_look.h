#pragma once
// The look of one channel (通道): every number of the tunnel's appearance that
// follows from the channel number alone.
#include <array>
#include <cstdint>

namespace miravel {

struct ChannelLook {
  float seed = 1.0f;       // 1 <= seed < 900
  float twist = 1.3f;      // 1.3 <= twist < 2.6
  float arms = 2.0f;       // 2, 3 or 4
  float warm_arms = 2.0f;  // 2 or 3
  float ray_n = 34.0f;     // 34 .. 59
  std::array<float, 3> blue{0.2f, 0.26f, 0.5f};
  std::array<float, 3> warm{1.0f, 0.78f, 0.5f};

  static ChannelLook from_channel(std::uint64_t number);
};

// One SplitMix64 finalisation of z.
std::uint64_t splitmix64_mix(std::uint64_t z);

// A fresh channel number 0 .. 999999 drawn from the precise wall clock.
std::uint64_t random_channel_number();
// The same, from a clock reading in 100-ns ticks since 1601-01-01 UTC.
std::uint64_t channel_number_from_filetime(std::int64_t ticks);

}  // namespace miravel
