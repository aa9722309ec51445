/*
 * Checks tunnel::build_program and tunnel::compile against a real GL context; each fixture test
 * skips when no context can be made. One test builds a fragment shader that has comment lines
 * before its version line, draws a triangle into an 8×4 offscreen target and checks corner pixels
 * against the shader's colour formula. Another expects compile and link failures to return program
 * 0 with an error text that starts with a fixed prefix. A last check fixes the size and first line
 * of the shared vertex shader.
 */
#include "gl/gl_program.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "support/gl_context_gui.h"

namespace miravel {
namespace {

class GlProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!testing::ensure_gl_context(&why)) GTEST_SKIP() << why;
  }
};

// Checks the size first, so a string shorter than the prefix fails instead of being compared past
// its end.
bool starts_with(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

TEST_F(GlProgramTest, BuildsAFragmentWithChineseCommentsAndDrawsIt) {
  const char* frag =
      "// ==== 測試 ====\n"
      "// 中文說明只寫在 // 之後\n"
      "#version 330 core\n"
      "in vec2 vUv;          // 全畫面座標\n"
      "out vec4 fragColor;\n"
      "\xE3\x80\x80\n"
      "void main() { fragColor = vec4(0.5 + 0.5 * vUv, 0.25, 1.0); }\n";
  auto built = tunnel::build_program(frag);
  // On failure the variant holds the error text, which is streamed into the assertion message.
  ASSERT_TRUE(std::holds_alternative<GlProgram>(built)) << std::get<std::string>(built);
  const auto prog = std::get<GlProgram>(built);
  EXPECT_NE(prog.program, 0u);
  EXPECT_NE(prog.vertex_array, 0u);

  testing::OffscreenTarget target(8, 4, false);
  target.bind();
  glUseProgram(prog.program);
  glBindVertexArray(prog.vertex_array);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  const auto px = target.read_rgba8();
  // Bottom-left pixel centre: vUv = (-7/8, -3/4); top-right: (7/8, 3/4).
  EXPECT_NEAR(px[0], 255 * (0.5 - 0.4375), 1.5);
  EXPECT_NEAR(px[1], 255 * (0.5 - 0.375), 1.5);
  // Row 3 is the top row of the 4, and column 7 is the last column, at 4 bytes per pixel:
  // (3·8+7)·4 = 124. Red there should be 255·(0.5+0.4375), about 239.
  const std::size_t last = (3 * 8 + 7) * 4;
  EXPECT_NEAR(px[last + 0], 255 * (0.5 + 0.4375), 1.5);
  EXPECT_NEAR(px[last + 1], 255 * (0.5 + 0.375), 1.5);
  EXPECT_NEAR(px[last + 2], 255 * 0.25, 1.5);
}

TEST_F(GlProgramTest, ReportsCompileAndLinkFailuresWithTheirTexts) {
  const auto empty = tunnel::compile("");
  EXPECT_EQ(empty.program, 0u);
  EXPECT_TRUE(starts_with(empty.error, "著色器編譯失敗：")) << empty.error;

  const auto broken = tunnel::compile("#version 330 core\nvoid main() { nonsense; }\n");
  EXPECT_EQ(broken.program, 0u);
  EXPECT_TRUE(starts_with(broken.error, "著色器編譯失敗：")) << broken.error;
  // A bare prefix is not enough; some text has to follow it.
  EXPECT_GT(broken.error.size(), std::string_view("著色器編譯失敗：").size());

  // Compiles alone, but has no main() to link.
  const auto unlinked = tunnel::compile("#version 330 core\nout vec4 c;\nvoid helper() { c = vec4(1.0); }\n");
  EXPECT_EQ(unlinked.program, 0u);
  EXPECT_TRUE(starts_with(unlinked.error, "著色器連結失敗：")) << unlinked.error;
}

TEST(FullscreenVert, IsTheSharedTriangleShader) {
  EXPECT_EQ(FULLSCREEN_VERT.size(), 185u);
  EXPECT_TRUE(FULLSCREEN_VERT.starts_with("#version 330 core\n"));
}

}  // namespace
}  // namespace miravel
