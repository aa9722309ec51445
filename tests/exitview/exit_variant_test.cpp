// Which exit program variant a frame draws with, and the tables of beams and
// star glints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "exitview/exit_variant.h"

namespace miravel {
namespace {

TEST(ExitVariant, AnEffectAtStrengthZeroIsCompiledOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float cloud, glow;
    bool srgb;
    ExitVariant want;
  };
  const Case cases[] = {
      {0.0f, 0.0f, false, {false, false, false, false}}, {1.0f, 1.0f, false, {false, true, true, false}},
      {0.0f, 0.3f, true, {true, false, true, false}},    {1e-6f, 0.0f, false, {false, true, false, false}},
      {nan, nan, false, {false, true, true, false}},     {-0.0f, 0.0f, true, {true, false, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(exit_variant_of(c.cloud, c.glow, c.srgb), c.want) << c.cloud << " " << c.glow;
  const std::string text =
      exit_variant_text("// note\n#version 330 core\nvoid main() {}\n", {true, false, true, false});
  EXPECT_EQ(text,
            "// note\n#version 330 core\n#define EXIT_SRGB 1\n#define EXIT_CLOUD 0\n#define EXIT_GLOW 1\n"
            "#define EXIT_TABLE 0\nvoid main() {}\n");
}

// The shader reads the 3 × 3 cells around floor(s × (aspect, 1) × 26) at
// (x + 1, y + 2), and beams -16..15 from row 0.
TEST(ExitTable, HoldsEveryCellAPixelReads) {
  for (const auto& [w, h] : {std::pair{640.0f, 360.0f}, std::pair{1376.0f, 768.0f}, std::pair{300.0f, 2000.0f},
                             std::pair{3840.0f, 400.0f}, std::pair{0.0f, 0.0f}}) {
    const ExitTableSize size = exit_table_size(w, h);
    const float across = w / std::max(h, 1.0f) * 26.0f;
    EXPECT_GE(size.width, 32) << w << "x" << h;
    EXPECT_GE(size.width, static_cast<int>(std::floor(across)) + 3) << w << "x" << h;
    EXPECT_EQ(size.height, 29) << w << "x" << h;
  }
}

TEST(ExitTable, PulsesAndTwinklesFollowTheClock) {
  const ExitTableSize size{32, 2};
  std::vector<float> hashes(4 * 32 * 2, 0.0f), out(hashes.size(), -1.0f);
  // Beam 0 shines with rate 0.5, phase 1; beam 1 is dark.
  hashes[0] = 0.01f, hashes[1] = 0.6f, hashes[2] = 0.5f, hashes[3] = 1.0f;
  hashes[6] = -0.5f;
  // Cell 0 glints with rate 1, phase π/2 - 3; cell 1 does not.
  float* cell = &hashes[4 * 32];
  cell[0] = 3.25f, cell[1] = -0.5f, cell[2] = 1.5707963f - 3.0f, cell[3] = 1.0f;
  cell[7] = -1.0f;
  exit_table_values(hashes, size, 3.0f, out);
  const float wave = 0.5f + 0.5f * std::sin(2.5f);
  EXPECT_FLOAT_EQ(out[0], 0.01f);
  EXPECT_FLOAT_EQ(out[1], 0.6f);
  EXPECT_FLOAT_EQ(out[2], 0.35f + 0.65f * wave * wave);
  EXPECT_EQ(out[6], 0.0f);
  const float* glint = &out[4 * 32];
  EXPECT_FLOAT_EQ(glint[0], 3.25f);
  EXPECT_FLOAT_EQ(glint[1], -0.5f);
  EXPECT_NEAR(glint[2], 1.0f, 1e-5f);  // sin(π/2) to the 40th
  EXPECT_EQ(glint[6], 0.0f);
  exit_table_values(hashes, size, 3.0f + 1.5707963f, out);
  EXPECT_EQ(glint[2], 0.0f);  // sin(π) to the 40th
}

}  // namespace
}  // namespace miravel
