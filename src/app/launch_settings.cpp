/*
 * Turns the 通道 keys and their command-line overrides into channel settings, and provides the range
 * limits that create_app applies afterwards.
 */
#include "app/launch_settings.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "settings/names.h"
#include "settings/values.h"

namespace miravel {

float limit_journey_length(float s) {
  // Example: 3 gives 5 and 100000 gives 86400.
  if (!(s >= 5.0f)) return 5.0f;  // NaN too
  return std::min(s, 86400.0f);
}

float limit_flow_speed(float f) {
  // Zero, negatives and NaN give 0; 7 gives 5.
  if (!(f > 0.0f)) return 0.0f;
  return std::min(f, 5.0f);
}

ChannelKeys read_channel_keys(const IniScope& scope, const LaunchOptions& o, std::uint64_t (*fresh_channel)()) {
  ChannelKeys k;
  // --seed wins over the stored seed, and fresh_channel is called only when neither holds a whole
  // number. --seconds is taken unlimited here and limited later by limit_journey_length.
  if (o.seed) {
    k.channel_number = *o.seed;
  } else if (auto stored = read_whole_number(scope, "通道", "seed")) {
    k.channel_number = *stored;
  } else {
    k.channel_number = fresh_channel();
  }
  if (o.seconds) {
    k.seconds = *o.seconds;
  } else {
    k.seconds = read_number(scope, "通道", "seconds", 300.0f, 5.0f, 86400.0f);
  }
  k.flow = read_number(scope, "通道", "flow", 1.0f, 0.0f, 5.0f);
  if (o.style) {
    k.style = *o.style;
  } else if (auto text = scope.get("通道", "style")) {
    // An unknown style name gives 0. The clamp below also brings --style 99 down to 6.
    k.style = choice_index(*text, STYLE_NAMES).value_or(0);
  }
  k.style = std::min<std::uint64_t>(k.style, 6);
  k.spin = read_spin_left(scope, "通道", "spin") ? 0 : 1;
  k.pinned = scope.get("通道", "pin") == std::optional<std::string>("1") ? 1 : 0;
  return k;
}

FlyOption parse_fly_option(std::string_view text) {
  std::vector<float> v;
  std::size_t pos = 0;
  while (auto x = next_list_float(text, pos)) v.push_back(*x);
  FlyOption f;
  f.direction = !v.empty() && v[0] >= 1.0f ? 1 : 0;
  f.path = v.size() >= 2 && v[1] >= 1.0f ? 1 : 0;
  f.count = v.size() >= 3 ? v[2] : 24.0f;
  f.orientation = v.size() >= 4 && v[3] >= 1.0f ? 1 : 0;
  if (v.size() >= 5 && v[4] >= 1.0f) {
    // Example: 2.7 gives 2 by truncation, 4 gives 3, and 0.5 leaves 0.
    f.color = v[4] >= 3.0f ? 3 : static_cast<std::uint64_t>(v[4]);
  }
  return f;
}

}  // namespace miravel
