#pragma once
// The keys of 通道 that the app creator reads itself, with their command-line
// overrides, and the --fly option's list.
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/launch_options.h"
#include "settings/schema.h"

namespace miravel {

struct ChannelKeys {
  std::uint64_t channel_number = 0;
  float seconds = 300.0f;   // limited to 5 … 86,400
  float flow = 1.0f;        // limited to 0 … 5
  std::uint64_t style = 0;  // 0 … 6
  std::uint8_t spin = 1;    // 1 right-turning, 0 left-turning
  std::uint8_t pinned = 0;
};

// `fresh_channel` gives the channel number when neither --seed nor 通道.seed
// holds a whole number.
ChannelKeys read_channel_keys(const IniScope& scope, const LaunchOptions& options, std::uint64_t (*fresh_channel)());

float limit_journey_length(float seconds);
float limit_flow_speed(float flow);

// --fly: up to five numbers; pieces that are not numbers are skipped.
struct FlyOption {
  std::uint64_t direction = 0;
  std::uint64_t path = 0;
  float count = 24.0f;
  std::uint64_t orientation = 0;
  std::uint64_t color = 0;
};
FlyOption parse_fly_option(std::string_view text);

}  // namespace miravel
