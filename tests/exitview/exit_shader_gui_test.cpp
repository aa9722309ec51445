// Renders the exit shader through its paint callback into off-screen frames.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "embedded/exit.frag.h"
#include "exitview/exit_draw.h"
#include "exitview/exit_programs.h"
#include "support/fragment_program_gui.h"
#include "support/programs_gui.h"

namespace miravel {
namespace {

// The record's uv of (0.25, 0.25, 0.5, 0.5) covers texels 16 to 47 across and 8 to 23 down. That
// is exactly 32 × 16, so each target pixel lands on one texel centre and no filtering blends
// neighbours.
constexpr int TW = 64, TH = 32;  // texture
constexpr int W = 32, H = 16;    // target

gui::RgbaImage noise_picture() {
  gui::RgbaImage img{TW, TH, std::vector<std::uint8_t>(TW * TH * 4)};
  // A fixed seed gives the same noise on every run, so any failure can be repeated.
  std::uint32_t s = 12345;
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    // Only the top byte of the state is used, because the low bits of a power-of-two linear
    // congruential generator repeat quickly.
    s = s * 1664525u + 1013904223u;
    // Every fourth byte is alpha and stays opaque, so only the colour channels carry noise.
    img.pixels[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(s >> 24);
  }
  return img;
}

// The picture as an sRGB texture, which the shader reads as linear values.
std::shared_ptr<ExitPictureTexture> srgb_texture(const gui::RgbaImage& pic) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // With unpack alignment 1, rows are read tightly packed whatever the width.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The internal format is sRGB, so sampling decodes to linear. The upload uses the same bytes as
  // the plain texture, which lets the two be compared.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, TW, TH, 0, GL_RGBA, GL_UNSIGNED_BYTE, pic.pixels.data());
  gui::Texture t;
  // The GL name travels inside ImTextureID as an integer-sized value.
  t.id = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name));
  t.width = TW;
  t.height = TH;
  return std::make_shared<ExitPictureTexture>(t);
}

// This reads b at every index of a, so b must be at least as long. Two empty vectors give 0.
float largest_difference(const std::vector<float>& a, const std::vector<float>& b) {
  float worst = 0.0f;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

class ExitShader : public testing::FragmentProgramTest<EMBED_exit_frag> {
 protected:
  // Both the variant programs and the frame table are static, so every test of this fixture shares
  // them.
  static inline ProgramCache variants;
  static const ProgramResult& variant(ExitVariant v) {
    return testing::program_from(variants, exit_program_request(EMBED_exit_frag, v, 0));
  }
  static inline ExitFrameTable table;

  // The full program (every effect, either texture format), with the table
  // of beams and glints unless told otherwise.
  static ExitDraw record(const std::shared_ptr<ExitPictureTexture>& tex, float fade_in, float t = 0.0f,
                         bool with_table = true) {
    ExitDraw d;
    d.texture = tex;
    d.program = program.program;
    d.vertex_array = program.vertex_array;
    d.uv = {0.25f, 0.25f, 0.5f, 0.5f};
    d.t = t;
    d.fade_in = fade_in;
    // When the table variant fails to build, the failure is reported and the draw goes on without
    // a table.
    if (with_table) {
      const ProgramResult& built = variant(EXIT_TABLE_VARIANT);
      EXPECT_TRUE(std::holds_alternative<GlProgram>(built)) << std::get<std::string>(built);
      if (const auto* p = std::get_if<GlProgram>(&built)) {
        d.table_program = p->program;
        d.table_vertex_array = p->vertex_array;
        d.table = &table;
      }
    }
    return d;
  }

  // Cleared to (0, 0, 255, 77) first, so "nothing drawn" shows.
  template <class Px>
  static std::vector<Px> render(const ExitDraw& d, bool float_target) {
    testing::OffscreenTarget target(W, H, float_target);
    // The clear alpha of 77/255 reads back as byte 77, which tells an untouched pixel from a drawn
    // one, since drawn pixels have alpha 255.
    exit_picture_paint_callback(d, testing::clear_for_paint(target, 0.0f, 0.0f, 1.0f, 77.0f / 255.0f));
    // The pixel type picks the read at compile time: floats for a float target, bytes otherwise.
    if constexpr (std::is_same_v<Px, float>) return target.read_rgba32f();
    else return target.read_rgba8();
  }
};

TEST_F(ExitShader, AtFadeInZeroTheTexelsAtUvShowExactly) {
  const gui::RgbaImage pic = noise_picture();
  const auto tex = make_exit_picture_texture(pic);
  ASSERT_TRUE(tex);
  const std::vector<std::uint8_t> px = render<std::uint8_t>(record(tex, 0.0f, 5.0f), false);
  for (int row = 0; row < H; ++row) {  // rows come bottom-up
    const int j = H - 1 - row;         // window row, top down
    for (int i = 0; i < W; ++i) {
      const std::size_t o = (static_cast<std::size_t>(row) * W + static_cast<std::size_t>(i)) * 4;
      // The texel is offset by (16, 8), the top-left corner of the uv window. The window row j is
      // used because the target's rows are read bottom-up.
      const std::size_t t = ((static_cast<std::size_t>(8 + j)) * TW + static_cast<std::size_t>(16 + i)) * 4;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(px[o + c], pic.pixels[t + c]) << i << "," << j << " channel " << c;
      ASSERT_EQ(px[o + 3], 255);
    }
  }
}

TEST_F(ExitShader, FullEffectsStayFiniteAndChangeThePicture) {
  const auto tex = make_exit_picture_texture(noise_picture());
  const std::vector<float> plain = render<float>(record(tex, 0.0f, 20.0f), true);
  const std::vector<float> full = render<float>(record(tex, 1.0f, 20.0f), true);
  double diff = 0.0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    ASSERT_TRUE(std::isfinite(full[i])) << i;
    ASSERT_GE(full[i], 0.0f);
    ASSERT_LE(full[i], 1.0f);
    diff += std::fabs(full[i] - plain[i]);
  }
  // The mean absolute difference per channel is measured over every pixel, so the effects must
  // change the picture broadly and not only in a few spots.
  EXPECT_GT(diff / static_cast<double>(full.size()), 0.005);
}

TEST_F(ExitShader, SrgbTexturesShowTheSameColours) {
  const gui::RgbaImage pic = noise_picture();
  const auto plain_tex = make_exit_picture_texture(pic);
  const auto srgb_tex = srgb_texture(pic);
  const std::vector<std::uint8_t> a = render<std::uint8_t>(record(plain_tex, 0.0f), false);
  const std::vector<std::uint8_t> b = render<std::uint8_t>(record(srgb_tex, 0.0f), false);
  // One step per byte is allowed for rounding between the sRGB decode and the plain texture.
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1) << i;
}

// Each frame draws with the variant its values call for: it must show what
// the full program shows, for both texture formats, before, during and after
// the fade-in.
TEST_F(ExitShader, VariantsDrawLikeTheFullProgram) {
  const gui::RgbaImage pic = noise_picture();
  for (const auto& tex : {make_exit_picture_texture(pic), srgb_texture(pic)}) {
    ASSERT_TRUE(tex);
    const bool srgb = exit_texture_is_srgb(*tex);
    for (const auto& [fade_in, t] : {std::pair{0.0f, 5.0f}, std::pair{0.4f, 20.0f}, std::pair{1.0f, 41.0f}}) {
      // Cloud and glow both take the fade-in strength, so at fade-in 0 the cloud is compiled out.
      const ExitVariant v = exit_variant_of(fade_in, fade_in, srgb);
      EXPECT_EQ(v.cloud, fade_in > 0.0f);
      const auto& built = variant(v);
      ASSERT_TRUE(std::holds_alternative<GlProgram>(built)) << std::get<std::string>(built);
      ExitDraw d = record(tex, fade_in, t);
      const std::vector<float> full = render<float>(d, true);
      // Only the program and vertex array are swapped. The table fields set by the record stay, so
      // both renders use the same table.
      d.program = std::get<GlProgram>(built).program;
      d.vertex_array = std::get<GlProgram>(built).vertex_array;
      // A tolerance of two 8-bit steps allows for float differences between separately compiled
      // programs.
      EXPECT_LE(largest_difference(full, render<float>(d, true)), 2.0f / 255.0f)
          << "srgb " << srgb << " fade-in " << fade_in;
    }
  }
}

// The beams and glints come from the table: without it they are missing.
TEST_F(ExitShader, BeamsAndGlintsComeFromTheTable) {
  const auto tex = make_exit_picture_texture(noise_picture());
  const std::vector<float> with = render<float>(record(tex, 1.0f, 20.0f), true);
  const std::vector<float> without = render<float>(record(tex, 1.0f, 20.0f, false), true);
  // With fade-in 1 at t 20 the beams and glints are visible, so dropping the table must move some
  // channel by more than 0.05.
  EXPECT_GT(largest_difference(with, without), 0.05f);
}

TEST_F(ExitShader, AReleasedTextureDrawsNothing) {
  auto tex = make_exit_picture_texture(noise_picture());
  const ExitDraw d = record(tex, 1.0f, 3.0f);
  // The record must not keep the texture alive: once it is reset, the paint draws nothing and the
  // clear colour stays.
  tex.reset();  // released after the record was made
  const std::vector<std::uint8_t> px = render<std::uint8_t>(d, false);
  // Red, blue and alpha are checked against the clear colour (0, 255, 77); green is not read.
  for (std::size_t i = 0; i < px.size(); i += 4) {
    ASSERT_EQ(px[i], 0);
    ASSERT_EQ(px[i + 2], 255);
    ASSERT_EQ(px[i + 3], 77);
  }
}

}  // namespace
}  // namespace miravel
