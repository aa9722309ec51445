/*
 * Renders the 64×64 RGBA window icon and checks sampled pixels to within 1 per channel. It also
 * counts the fully transparent and fully opaque pixels, and checks that a second render matches
 * byte for byte.
 */
#include "app/window_icon.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace miravel {
namespace {

TEST(WindowIcon, SampleValues) {
  const std::vector<std::uint8_t> icon = render_window_icon();
  ASSERT_EQ(icon.size(), 64u * 64u * 4u);
  auto px = [&](int x, int y) {
    const std::uint8_t* p = &icon[(static_cast<std::size_t>(y) * 64 + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  auto near = [&](int x, int y, std::array<int, 4> want) {
    auto got = px(x, y);
    for (int i = 0; i < 4; ++i)
      EXPECT_LE(std::abs(got[i] - want[i]), 1) << "pixel (" << x << ", " << y << ") channel " << i << ": " << got[i];
  };
  near(0, 0, {0, 0, 0, 0});
  near(31, 31, {245, 240, 225, 255});
  near(32, 32, {245, 240, 225, 255});
  near(32, 16, {113, 115, 136, 255});
  near(16, 32, {37, 36, 42, 255});
  near(1, 32, {24, 29, 47, 191});
  near(62, 32, {24, 29, 47, 191});
  int transparent = 0, opaque = 0;
  // Starting at index 3 and stepping by 4 visits every alpha byte; a transparent pixel must have
  // zero colour too.
  for (std::size_t i = 3; i < icon.size(); i += 4) {
    if (icon[i] == 0) {
      ++transparent;
      EXPECT_EQ(icon[i - 1] | icon[i - 2] | icon[i - 3], 0);
    }
    if (icon[i] == 255) ++opaque;
  }
  EXPECT_EQ(transparent, 1032);
  EXPECT_EQ(opaque, 2876);
  EXPECT_EQ(render_window_icon(), icon);
}

}  // namespace
}  // namespace miravel
