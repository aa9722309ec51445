/*
 * Derives a channel's whole appearance from its number alone, and draws new channel numbers from
 * the wall clock. from_channel mixes the number into eight uniform values in [0, 1) and maps each
 * one onto its field's range by linear blending. random_channel_number reads the platform clock
 * and passes the reading through channel_number_from_filetime, which also uses splitmix64_mix.
 */
#include "tunnel/channel_look.h"

#include <cmath>

#include "platform/system_time.h"

namespace miravel {
namespace {

constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ULL;

float lerp32(float a, float b, float t) {
  const float d = b - a;
  return a + d * t;
}

}  // namespace

std::uint64_t splitmix64_mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

ChannelLook ChannelLook::from_channel(std::uint64_t n) {
  const std::uint64_t x = n ^ GOLDEN;
  std::array<float, 9> u{};
  for (std::uint64_t k = 1; k <= 8; ++k) {
    // The top 24 bits of each mixed value, scaled by 2^-24, give a float in [0, 1) with no
    // rounding. Each k gets its own offset, so the eight draws differ for the same number.
    const std::uint64_t top = splitmix64_mix(x + k * GOLDEN) >> 40;
    u[k] = static_cast<float>(top) * (1.0f / 16777216.0f);
  }
  ChannelLook look;
  look.seed = lerp32(1.0f, 900.0f, u[3]);
  look.twist = lerp32(1.3f, 2.6f, u[5]);
  // Since u < 1, the value stays below 4.99, so arms is 2, 3 or 4. For example, u = 0.5 gives
  // floor(3.495) = 3.
  look.arms = std::floor(2.0f + 2.99f * u[6]);
  look.warm_arms = std::floor(2.0f + 1.99f * u[7]);
  look.ray_n = std::floor(34.0f + 26.0f * u[8]);
  constexpr std::array<float, 3> base{0.20f, 0.26f, 0.50f};
  constexpr std::array<float, 3> violet{0.27f, 0.23f, 0.52f};
  constexpr std::array<float, 3> teal{0.15f, 0.30f, 0.50f};
  // u[1] picks the half. Below 0.5 the blue blends from base toward violet, otherwise toward teal.
  // t is rescaled so each half covers a full blend: u[1] = 0.75 gives t = 0.5, halfway to teal.
  const bool first_half = u[1] < 0.5f;
  const float t = first_half ? 2.0f * u[1] : 2.0f * (u[1] - 0.5f);
  const auto& toward = first_half ? violet : teal;
  for (int c = 0; c < 3; ++c) look.blue[c] = lerp32(base[c], toward[c], t);
  constexpr std::array<float, 3> warm_lo{1.0f, 0.78f, 0.50f};
  constexpr std::array<float, 3> warm_hi{1.0f, 0.88f, 0.72f};
  for (int c = 0; c < 3; ++c) look.warm[c] = lerp32(warm_lo[c], warm_hi[c], u[2]);
  return look;
}

std::uint64_t channel_number_from_filetime(std::int64_t ticks) {
  constexpr std::int64_t UNIX_EPOCH_TICKS = 116444736000000000LL;
  std::uint64_t z = 0x3C6EF372FE94F829ULL;
  // Readings before the Unix epoch keep the fixed start value, so all of them give the same
  // number. Later readings become nanoseconds, since each tick is 100 ns.
  if (ticks >= UNIX_EPOCH_TICKS) {
    const std::uint64_t ns = static_cast<std::uint64_t>(ticks - UNIX_EPOCH_TICKS) * 100ULL;
    z = (ns ^ GOLDEN) + GOLDEN;
  }
  // The modulo keeps the result in 0..999999.
  return splitmix64_mix(z) % 1000000ULL;
}

std::uint64_t random_channel_number() { return channel_number_from_filetime(platform::system_time_filetime_ticks()); }

}  // namespace miravel
