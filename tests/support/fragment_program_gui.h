#pragma once
// Fixture of tests that draw one fragment program over the full-screen
// triangle: each test skips without GL; the first one builds the program for
// all, and every test fails while it does not build.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "gl/gl_program.h"
#include "support/gl_context_gui.h"

namespace miravel::testing {

template <const std::string_view& Fragment>
class FragmentProgramTest : public ::testing::Test {
 protected:
  static inline GlProgram program;
  static inline std::string failure;

  void SetUp() override {
    std::string why;
    if (!ensure_gl_context(&why)) GTEST_SKIP() << why;
    if (program.program == 0 && failure.empty()) {
      auto built = tunnel::build_program(Fragment);
      if (auto* p = std::get_if<GlProgram>(&built)) program = *p;
      else failure = std::get<std::string>(built);
    }
    ASSERT_TRUE(failure.empty()) << failure;
  }
};

}  // namespace miravel::testing
