// Which program variant a frame's record needs, and the variant's shader text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tunnel/shader_hash.h"
#include "tunnel/tunnel_variant.h"

namespace miravel {
namespace {

TunnelDraw plain(std::uint64_t style) {
  TunnelDraw d;
  d.style = style;
  return d;
}

TEST(TunnelVariant, FollowsTheRecordsStyleAndLayers) {
  EXPECT_EQ(tunnel_variant_of(plain(3)), (TunnelVariant{3, 0, 0, 0, true, false, false}));
  EXPECT_EQ(tunnel_variant_of(plain(7)).style, 0);  // out of range draws as style 0
  EXPECT_EQ(tunnel_variant_of(plain(std::uint64_t{1} << 40)).style, 0);
  // Warp shows the arcs only with swirl.
  TunnelDraw warp = plain(6);
  EXPECT_FALSE(tunnel_variant_of(warp).arcs);
  warp.warp_swirl = 0.2f;
  EXPECT_TRUE(tunnel_variant_of(warp).arcs);
  // Sparks above 0.001 only; any flood but exactly 0, NaN included.
  TunnelDraw d = plain(0);
  d.spark = 0.001f;
  EXPECT_FALSE(tunnel_variant_of(d).sparks);
  d.spark = 0.0011f;
  EXPECT_TRUE(tunnel_variant_of(d).sparks);
  d.flood = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(tunnel_variant_of(d).flood);
  d.flood = 0.0f;
  EXPECT_FALSE(tunnel_variant_of(d).flood);
  // Ring: off, or 1 + shape, shapes above 2 drawing as 2.
  for (auto [on, shape, ring] : {std::tuple{0, 1u, 0}, {1, 0u, 1}, {1, 1u, 2}, {1, 2u, 3}, {1, 9u, 3}}) {
    d.wave_on = static_cast<std::uint8_t>(on);
    d.wave_shape = shape;
    EXPECT_EQ(tunnel_variant_of(d).ring, ring) << on << " " << shape;
  }
}

TEST(TunnelVariant, SceneryCountsAndKinds) {
  TunnelDraw d = plain(0);
  d.kinds = {1, 0, 0, 0, 1, 0};
  d.scenery_density = 1.0f;
  EXPECT_EQ(tunnel_variant_of(d).scenery, 0);  // scenery off
  EXPECT_EQ(tunnel_variant_of(d).kinds, 0);
  d.scenery_on = 1;
  EXPECT_EQ(tunnel_variant_of(d).scenery, 4);
  EXPECT_EQ(tunnel_variant_of(d).kinds, 0b10001);
  d.scenery_density = 2.5f;
  EXPECT_EQ(tunnel_variant_of(d).scenery, 10);
  d.kinds = {};
  EXPECT_EQ(tunnel_variant_of(d).scenery, 0);  // no kind enabled
}

TEST(TunnelVariant, DefinesFollowTheVersionLine) {
  const TunnelVariant v{6, 4, 5, 2, false, true, true};
  const std::string text = tunnel_variant_text("// head\r\n#version 330 core\r\nvoid main() {}\n", v);
  EXPECT_EQ(text,
            "// head\r\n#version 330 core\r\n#define TUNNEL_STYLE 6\n#define TUNNEL_SCENERY 4\n"
            "#define TUNNEL_KINDS 5\n#define TUNNEL_RING 2\n#define TUNNEL_ARCS 0\n#define TUNNEL_SPARKS 1\n"
            "#define TUNNEL_FLOOD 1\nvoid main() {}\n");
  // A final version line without a line end, and a text without one.
  EXPECT_TRUE(tunnel_variant_text("#version 330 core", v).starts_with("#version 330 core\n#define TUNNEL_STYLE 6\n"));
  EXPECT_TRUE(tunnel_variant_text("void main() {}", v).starts_with("#define TUNNEL_STYLE 6\n"));
  EXPECT_TRUE(tunnel_variant_text("void main() {}", v).ends_with("#define TUNNEL_FLOOD 1\nvoid main() {}"));
}

TEST(ShaderHash, StaysInTheUnitIntervalAndDependsOnTheSeed) {
  const auto a = arc_hashes(1.0f), b = arc_hashes(2.0f);
  int same = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_GE(a[i], 0.0f);
    EXPECT_LT(a[i], 1.0f);
    same += a[i] == b[i];
  }
  EXPECT_LT(same, 3);
  EXPECT_EQ(a[5], shader_hash(1.0f, 7.7f, 1.0f));  // arc 1, second value
}

}  // namespace
}  // namespace miravel
