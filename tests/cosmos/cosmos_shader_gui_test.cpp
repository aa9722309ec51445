// Renders the cosmic background's scene programs into float targets and
// checks the numbers: every scene finite and non-negative, the crossfade, and
// the breathing scale.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "cosmos/cosmos_paint.h"
#include "support/gl_context_gui.h"
#include "support/programs_gui.h"

namespace miravel {
namespace {

struct Picture {
  int w = 0, h = 0;
  std::vector<float> px;  // RGBA, rows bottom-up
  const float* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
};

class CosmosShader : public ::testing::Test {
 protected:
  static ProgramCache programs;
  static CosmosTargets targets;
  static std::string failure;

  void SetUp() override {
    std::string why;
    if (!testing::ensure_gl_context(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(failure.empty()) << failure;
  }

  static GlProgram scene_program(std::uint64_t scene) {
    make_fade_target(targets.fade_target);
    const ProgramResult& built = testing::program_from(programs, cosmos_scene_request(scene, 0));
    if (auto* error = std::get_if<std::string>(&built)) {
      failure = *error;
      return {};
    }
    return std::get<GlProgram>(built);
  }

  static CosmosDraw draw_of(std::uint64_t a, float seed = 3.0f, float time = 20.0f) {
    CosmosDraw d;
    const GlProgram p = scene_program(a);
    d.program = p.program;
    d.vertex_array = p.vertex_array;
    d.hash_tables = &targets.hash_tables;
    d.uA = static_cast<std::int32_t>(a);
    d.uSeedA = seed;
    d.uTA = time;
    d.uT = 7.25f;
    d.uBright = 0.85f;
    return d;
  }

  static void with_b(CosmosDraw& d, std::uint64_t b, float seed, float time, float mix) {
    const GlProgram p = scene_program(b);
    d.program_b = p.program;
    d.vertex_array_b = p.vertex_array;
    d.uB = static_cast<std::int32_t>(b);
    d.uSeedB = seed;
    d.uTB = time;
    d.uMix = mix;
    d.fade_target = &targets.fade_target;
  }

  static Picture render(const CosmosDraw& d, int w, int h) {
    testing::OffscreenTarget target(w, h, true);
    cosmos_paint_callback(d, testing::clear_for_paint(target, 0.5f, 0.5f, 0.5f, 0.5f));
    return {w, h, target.read_rgba32f()};
  }

  // The scene's colour before tone mapping, as the first pass of a crossfade draws it.
  static Picture render_raw(const CosmosDraw& d, int w, int h) {
    testing::OffscreenTarget target(w, h, true);
    target.bind();
    glUseProgram(d.program);
    glUniform2f(glGetUniformLocation(d.program, "uRes"), float(w), float(h));
    glUniform1f(glGetUniformLocation(d.program, "uT"), d.uT);
    glUniform1f(glGetUniformLocation(d.program, "uSeedA"), d.uSeedA);
    glUniform1f(glGetUniformLocation(d.program, "uTA"), d.uTA);
    glUniform1i(glGetUniformLocation(d.program, "uStage"), 1);
    glDisable(GL_BLEND);
    glBindVertexArray(d.vertex_array);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return {w, h, target.read_rgba32f()};
  }
};
ProgramCache CosmosShader::programs;
CosmosTargets CosmosShader::targets;
std::string CosmosShader::failure;

TEST_F(CosmosShader, EverySceneIsFiniteAndNotNegative) {
  // Odd sizes put a pixel centre on the window's middle; two seeds put the
  // main object on either side.
  for (std::uint64_t scene = 0; scene < 26; ++scene) {
    for (float seed : {3.0f, 61.7f}) {
      SCOPED_TRACE("scene " + std::to_string(scene) + " seed " + std::to_string(seed));
      const CosmosDraw d = draw_of(scene, seed, 33.0f);
      ASSERT_TRUE(failure.empty()) << failure;
      const Picture raw = render_raw(d, 97, 55);
      const Picture out = render(d, 97, 55);
      int bad_raw = 0, bad_out = 0;
      double sum = 0;
      for (std::size_t i = 0; i < raw.px.size(); ++i) {
        if (!std::isfinite(raw.px[i]) || raw.px[i] < 0.0f) ++bad_raw;
        if (!std::isfinite(out.px[i]) || out.px[i] < 0.0f) ++bad_out;
        sum += out.px[i];
      }
      EXPECT_EQ(bad_raw, 0);
      EXPECT_EQ(bad_out, 0);
      EXPECT_GT(sum / static_cast<double>(out.px.size()), 0.01);  // not black
    }
  }
}

TEST_F(CosmosShader, TinyMixIsSceneAAloneAndFullMixIsSceneB) {
  const CosmosDraw a = draw_of(4, 3.0f, 20.0f);
  CosmosDraw tiny = a;
  with_b(tiny, 25, 61.7f, 0.0025f, 0.0005f);
  const Picture pa = render(a, 120, 68);
  EXPECT_EQ(render(tiny, 120, 68).px, pa.px);

  CosmosDraw full = a;
  with_b(full, 25, 61.7f, 5.0f, 1.0f);
  CosmosDraw b_alone = draw_of(25, 61.7f, 5.0f);
  const Picture pb = render(b_alone, 120, 68);
  const Picture pf = render(full, 120, 68);
  double worst = 0;
  for (std::size_t i = 0; i < pb.px.size(); ++i) worst = std::max(worst, double(std::fabs(pf.px[i] - pb.px[i])));
  EXPECT_LT(worst, 2e-3);  // half-float storage of scene A is irrelevant at mix 1

  CosmosDraw half = a;
  with_b(half, 25, 61.7f, 2.5f, 0.5f);
  const Picture ph = render(half, 120, 68);
  double differs_a = 0, differs_b = 0;
  for (std::size_t i = 0; i < ph.px.size(); ++i) {
    differs_a += std::fabs(ph.px[i] - pa.px[i]);
    differs_b += std::fabs(ph.px[i] - pb.px[i]);
  }
  EXPECT_GT(differs_a / double(ph.px.size()), 0.005);
  EXPECT_GT(differs_b / double(ph.px.size()), 0.005);
}

// Scenes 19 and 23 drawn in tiles by the programs of fewer items give the
// picture of the scene's own program, with and without the breath's scale,
// in a window whose sides are not whole tiles.
TEST_F(CosmosShader, FewerItemProgramsDrawTheSamePicture) {
  struct Case {
    std::uint64_t scene;
    float seed, time, lung;
  };
  const Case cases[] = {
      {19, 3.0f, 20.0f, 0.0f}, {19, 8.0f, 12.0f, 1.0f}, {23, 3.0f, 20.0f, 0.7f}, {23, 61.7f, 33.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("scene " + std::to_string(c.scene) + " seed " + std::to_string(c.seed));
    CosmosDraw whole = draw_of(c.scene, c.seed, c.time);
    whole.uLung = c.lung;
    whole.uLungAmt = 1.0f;
    CosmosDraw tiled = whole;
    take_cosmos_item_programs(programs, tiled, 0.0, ProgramCache::IfMissing::build_here);
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_NE(tiled.items[0], 0u);
    // Every tile drawn with no items at all: the items do show in the picture.
    CosmosDraw none = tiled;
    none.items.fill(tiled.items[0]);
    const Picture pw = render(whole, 421, 237);
    const Picture pt = render(tiled, 421, 237);
    const Picture pn = render(none, 421, 237);
    float worst = 0.0f, items = 0.0f;
    for (std::size_t i = 0; i < pw.px.size(); ++i) {
      worst = std::max(worst, std::fabs(pt.px[i] - pw.px[i]));
      items = std::max(items, std::fabs(pn.px[i] - pw.px[i]));
    }
    EXPECT_LT(worst, 1e-4f);
    EXPECT_GT(items, 0.05f);
  }
}

// Along a row through the planet's centre, across its lit limb, the soft edge
// of the disc blends into the atmosphere's halo: no pixel is darker than both
// of its neighbours by more than the dithering (±0.5/255 a pixel).
// A disc edge that showed no halo was 40 to 80/255 darker than its sides.
TEST_F(CosmosShader, LitLimbsBlendFromDiscToHaloWithoutADarkSeam) {
  const int w = 688, h = 384;
  const float asp = static_cast<float>(w) / static_cast<float>(h);
  const float zoom = 1.0f + 0.12f * (1.0f - std::exp(-20.0f / 90.0f));
  struct Case {
    std::uint64_t scene;  // with seed 3 the planet is on the right, lit from the left
    float cx, cy, radius;
  };
  const Case cases[] = {
      {4, 0.5f * asp - 0.19f, -0.13f, 0.42f},  // Earth
      {9, 0.3f * asp, -0.08f, 0.28f},          // Uranus
      {10, 0.3f * asp, -0.10f, 0.30f},         // Neptune
  };
  for (const Case& c : cases) {
    const Picture pic = render(draw_of(c.scene, 3.0f, 20.0f), w, h);
    const int row = static_cast<int>(c.cy * zoom * static_cast<float>(h) + 0.5f * static_cast<float>(h));
    const int limb = static_cast<int>((c.cx - c.radius) * zoom * static_cast<float>(h) + 0.5f * static_cast<float>(w));
    const auto lum = [&](int x) {
      const float* p = pic.at(x, row);
      return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    };
    for (int x = limb - 3; x <= limb + 3; ++x) {
      EXPECT_GE(lum(x), std::min(lum(x - 1), lum(x + 1)) - 1.0f / 255.0f)
          << "scene " << c.scene << " x " << x << " (limb at " << limb << ")";
    }
  }
}

TEST_F(CosmosShader, NoBreathingAmountIgnoresTheLung) {
  CosmosDraw d = draw_of(25);
  d.uLungAmt = 0.0f;
  d.uLung = 0.0f;
  const Picture empty = render(d, 90, 50);
  d.uLung = 1.0f;
  EXPECT_EQ(render(d, 90, 50).px, empty.px);
}

TEST_F(CosmosShader, FullLungsScaleBy116AndBrightenBy117) {
  // Offsets from the centre that are multiples of 29 px land, divided by 1.16,
  // on whole pixels (25 px steps) of the unscaled picture.
  constexpr int W = 601, H = 301;
  CosmosDraw d = draw_of(25);
  const Picture base = render(d, W, H);
  d.uLungAmt = 1.0f;
  d.uLung = 1.0f;
  const Picture full = render(d, W, H);
  const int cx = W / 2, cy = H / 2;
  int compared = 0, lit = 0;
  for (int ky = -5; ky <= 5; ++ky) {
    for (int kx = -10; kx <= 10; ++kx) {
      const float* f = full.at(cx + 29 * kx, cy + 29 * ky);
      const float* b = base.at(cx + 25 * kx, cy + 25 * ky);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(f[c], 1.17f * b[c], 0.006f) << kx << "," << ky;
        if (b[c] > 0.05f) ++lit;
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 3 * 21 * 11);
  EXPECT_GT(lit, 20);
}

}  // namespace
}  // namespace miravel
