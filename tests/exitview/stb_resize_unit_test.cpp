// The shrink of large pictures against a triangle filter computed here
// directly, at the sizes whose sampled filter weights add up to well away
// from 1 (up to ±12 % between 2971 and 4009 px): the shrink must not stop
// there, and must give the normalised filter's result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exitview/capped_alloc.h"
#include "exitview/exit_loader.h"
#include "exitview/picture_decode.h"

namespace miravel::exitview {
namespace {

// Weights of one axis: for each output pixel, the input pixels (clamped to the
// picture's edge) under a triangle one output pixel wide on each side of its
// centre, normalised to add up to 1.
struct Tap {
  int index;
  double weight;
};

std::vector<std::vector<Tap>> triangle_taps(int in_size, int out_size) {
  const double scale = static_cast<double>(out_size) / in_size;
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(out_size));
  for (int o = 0; o < out_size; ++o) {
    const double centre = (o + 0.5) / scale;  // in input pixels
    double total = 0;
    std::vector<Tap>& t = taps[static_cast<std::size_t>(o)];
    for (int i = static_cast<int>(std::floor(centre - 1 / scale)) - 1;
         i <= static_cast<int>(std::ceil(centre + 1 / scale)); ++i) {
      const double w = 1 - std::fabs((o + 0.5) - (i + 0.5) * scale);
      if (w <= 0) continue;
      t.push_back({std::clamp(i, 0, in_size - 1), w});
      total += w;
    }
    for (Tap& tap : t) tap.weight /= total;
  }
  return taps;
}

// Separable reference shrink of packed RGB values.
std::vector<double> reference_shrink(const std::vector<double>& in, int w, int h, int out_w, int out_h) {
  const auto across = triangle_taps(w, out_w), down = triangle_taps(h, out_h);
  std::vector<double> rows(static_cast<std::size_t>(out_w) * static_cast<std::size_t>(h) * 3, 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < out_w; ++x)
      for (const Tap& t : across[static_cast<std::size_t>(x)])
        for (int c = 0; c < 3; ++c)
          rows[(static_cast<std::size_t>(y) * out_w + x) * 3 + c] +=
              t.weight * in[(static_cast<std::size_t>(y) * w + t.index) * 3 + c];
  std::vector<double> out(static_cast<std::size_t>(out_w) * static_cast<std::size_t>(out_h) * 3, 0.0);
  for (int y = 0; y < out_h; ++y)
    for (const Tap& t : down[static_cast<std::size_t>(y)])
      for (int x = 0; x < out_w; ++x)
        for (int c = 0; c < 3; ++c)
          out[(static_cast<std::size_t>(y) * out_w + x) * 3 + c] +=
              t.weight * rows[(static_cast<std::size_t>(t.index) * out_w + x) * 3 + c];
  return out;
}

TEST(ExitPictureShrink, MatchesATriangleFilterWhereItsWeightsAreFarFromOne) {
  struct Case {
    int width, height, bits;
  };
  // 3264 × 2448 is an ordinary 8-megapixel photo; 3413 and 3839 px give the
  // largest and the smallest weight sums; 4600 and 12000 px are ordinary.
  const Case cases[] = {{3264, 7, 8}, {7, 3264, 8},  {3413, 9, 8}, {3839, 6, 16}, {6, 3839, 8},
                        {2971, 4, 8}, {4009, 5, 16}, {4600, 5, 8}, {12000, 3, 8}};
  std::uint64_t state = 88172645463325252ull;
  for (const Case& c : cases) {
    const PixelDims target = exit_picture_shrunk_size(c.width, c.height);
    const std::size_t n = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 3;
    const std::size_t bytes = c.bits == 16 ? 2 : 1;
    DecodedPicture pic;
    pic.width = c.width;
    pic.height = c.height;
    pic.bits = c.bits;
    pic.pixels = PixelBlock(capped_malloc(n * bytes), &capped_free);
    ASSERT_NE(pic.pixels.data, nullptr);
    // Noise: every neighbour differs, so any weight that is off shows.
    std::vector<double> values(n);
    const double full = c.bits == 16 ? 65535.0 : 255.0;
    for (std::size_t i = 0; i < n; ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      const unsigned v = static_cast<unsigned>(state >> 40) % (static_cast<unsigned>(full) + 1);
      values[i] = v;
      if (c.bits == 16) static_cast<std::uint16_t*>(pic.pixels.data)[i] = static_cast<std::uint16_t>(v);
      else static_cast<std::uint8_t*>(pic.pixels.data)[i] = static_cast<std::uint8_t>(v);
    }
    const PixelBlock out = shrink_rgb(pic, target.width, target.height);
    ASSERT_NE(out.data, nullptr) << c.width << "x" << c.height;
    const std::vector<double> want = reference_shrink(values, c.width, c.height, target.width, target.height);
    double worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const double got =
          c.bits == 16 ? static_cast<const std::uint16_t*>(out.data)[i] : static_cast<const std::uint8_t*>(out.data)[i];
      worst = std::max(worst, std::fabs(got - want[i]) / full);
    }
    EXPECT_LE(worst, 1.0 / 255) << c.width << "x" << c.height << " at " << c.bits << " bits";
  }
}

}  // namespace
}  // namespace miravel::exitview
