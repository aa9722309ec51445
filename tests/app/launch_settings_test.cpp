/*
 * Tests reading the channel keys from the [通道] section, with launch options taking precedence, and
 * parsing the comma-separated --fly option. fresh supplies the channel number when neither source
 * gives one.
 */
#include "app/launch_settings.h"

#include <gtest/gtest.h>

namespace miravel {
namespace {

std::uint64_t fresh() { return 4242; }

IniDoc doc_of(std::string_view text) { return IniDoc::from_lines(IniDoc::split_lines(text)); }

TEST(LaunchSettings, ChannelKeysFromFileAndOptions) {
  const IniDoc d = doc_of("[通道]\nseed=77\nseconds=2\nflow=9\nstyle=水墨\nspin=左旋\npin=1\n");
  const IniScope scope{&d, std::nullopt};
  LaunchOptions o;
  ChannelKeys k = read_channel_keys(scope, o, &fresh);
  EXPECT_EQ(k.channel_number, 77u);
  // Out-of-range file values stay in the keys and are limited later: 2 seconds and a flow of 9
  // both land on 5.
  EXPECT_EQ(limit_journey_length(k.seconds), 5.0f);
  EXPECT_EQ(limit_flow_speed(k.flow), 5.0f);
  EXPECT_NE(k.style, 0u);
  EXPECT_EQ(k.spin, 0);
  EXPECT_EQ(k.pinned, 1);

  o.seed = 5;
  o.seconds = 999999.0f;
  o.style = 9;
  k = read_channel_keys(scope, o, &fresh);
  EXPECT_EQ(k.channel_number, 5u);
  // The options win over the file: style 9 becomes 6, and 999999 seconds are limited to 86400.
  EXPECT_EQ(limit_journey_length(k.seconds), 86400.0f);
  EXPECT_EQ(k.style, 6u);

  // An empty document (screenshot mode): defaults and a fresh channel.
  const IniDoc empty;
  k = read_channel_keys(IniScope{&empty, std::nullopt}, LaunchOptions{}, &fresh);
  EXPECT_EQ(k.channel_number, 4242u);
  EXPECT_EQ(k.seconds, 300.0f);
  EXPECT_EQ(k.flow, 1.0f);
  EXPECT_EQ(k.style, 0u);
  EXPECT_EQ(k.spin, 1);
  EXPECT_EQ(k.pinned, 0);
  const IniDoc odd = doc_of("[通道]\nstyle=nope\npin=yes\n");
  k = read_channel_keys(IniScope{&odd, std::nullopt}, LaunchOptions{}, &fresh);
  EXPECT_EQ(k.style, 0u);
  EXPECT_EQ(k.pinned, 0);
}

TEST(LaunchSettings, FlyOption) {
  FlyOption f = parse_fly_option("1,1,40");
  EXPECT_EQ(f.direction, 1u);
  EXPECT_EQ(f.path, 1u);
  EXPECT_EQ(f.count, 40.0f);
  EXPECT_EQ(f.orientation, 0u);
  EXPECT_EQ(f.color, 0u);
  // Each comma part is read on its own. 0.5 gives direction 0, the unreadable x leaves path at 1,
  // and the empty count gives 24.
  f = parse_fly_option("0.5,x,,7");
  EXPECT_EQ(f.direction, 0u);
  EXPECT_EQ(f.path, 1u);
  EXPECT_EQ(f.count, 24.0f);
  // A fractional colour rounds down (2.7 gives 2, 0.5 gives 0), and 9 gives 3.
  f = parse_fly_option("0,0,10,2,2.7");
  EXPECT_EQ(f.orientation, 1u);
  EXPECT_EQ(f.color, 2u);
  EXPECT_EQ(parse_fly_option("0,0,10,0,9").color, 3u);
  EXPECT_EQ(parse_fly_option("0,0,10,0,0.5").color, 0u);
  EXPECT_EQ(parse_fly_option("").count, 24.0f);
}

}  // namespace
}  // namespace miravel
