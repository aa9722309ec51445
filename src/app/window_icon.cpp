/*
 * Computes the window icon's pixels with 4 × 4 supersampling. Each pixel averages a closed-form
 * colour over its samples inside a disc of radius 0.96. The share of samples inside becomes the
 * pixel's alpha.
 */
#include "app/window_icon.h"

#include <algorithm>
#include <cmath>

namespace miravel {

namespace {

std::uint8_t to_byte(float v) {
  float r = std::round(v);  // halves away from zero
  // A NaN fails this test and gives 0.
  if (!(r >= 0.0f)) return 0;
  if (r > 255.0f) return 255;
  return static_cast<std::uint8_t>(r);
}

}  // namespace

std::vector<std::uint8_t> render_window_icon() {
  constexpr int N = WINDOW_ICON_SIZE;
  // Sample points at the centres of a 4 × 4 grid within the pixel.
  constexpr float offsets[4] = {0.125f, 0.375f, 0.625f, 0.875f};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(N) * N * 4, 0);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      int inside = 0;
      float sr = 0.0f, sg = 0.0f, sb = 0.0f;
      for (float oy : offsets) {
        for (float ox : offsets) {
          // Maps pixels to −1 … 1 about the icon centre, with 32 being half of 64.
          const float u = (static_cast<float>(x) + ox - 32.0f) / 32.0f;
          const float v = (static_cast<float>(y) + oy - 32.0f) / 32.0f;
          const float r = std::sqrt(u * u + v * v);
          if (r > 0.96f) continue;
          const float theta = std::atan2(v, u);
          // Cosine of twice the angle gives two arms, and the log of the radius twists them into a
          // spiral; the 0.05 keeps the log finite at the centre.
          const float s = 0.5f + 0.5f * std::cos(2.0f * (theta + 2.2f * std::log(r + 0.05f)));
          const float w = s * s;
          const float q = r / 0.75f;
          const float e1 = std::exp(-(q * q * q));
          const float p = r / 0.42f;
          const float e2 = std::exp(-(p * p));
          const float e3 = std::exp(-(r * r) / 0.0512f);
          // The 0.03 keeps the middle term finite at r = 0.
          const float c = 1.6f * e3 + 0.02f / (r * r + 0.03f) + 0.7f * w * e2;
          // 1 − e^(−1.4x) maps any brightness into 0 … 1.
          sr += 1.0f - std::exp(-1.4f * (c + 0.2f * w * e1 + 0.02f));
          sg += 1.0f - std::exp(-1.4f * (0.86f * c + 0.26f * w * e1 + 0.03f));
          sb += 1.0f - std::exp(-1.4f * (0.62f * c + 0.46f * w * e1 + 0.07f));
          ++inside;
        }
      }
      // Pixels with no sample inside stay all zero, fully transparent.
      if (inside == 0) continue;
      // Colour is divided by coverage to stay straight; for example, 8 of 16 samples inside give a
      // = 0.5 and alpha round(127.5) = 128.
      const float a = static_cast<float>(inside) / 16.0f;
      std::uint8_t* px = &out[(static_cast<std::size_t>(y) * N + x) * 4];
      px[0] = to_byte(255.0f * (sr / 16.0f) / a);
      px[1] = to_byte(255.0f * (sg / 16.0f) / a);
      px[2] = to_byte(255.0f * (sb / 16.0f) / a);
      px[3] = to_byte(255.0f * a);
    }
  }
  return out;
}

}  // namespace miravel
