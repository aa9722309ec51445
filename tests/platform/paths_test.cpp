/*
 * Checks that the executable's path and folder agree and name this test binary, and that
 * converting paths to and from UTF-8 keeps non-ASCII names unchanged.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace miravel {
namespace {

TEST(Paths, ExecutableFolderHoldsTheRunningProgram) {
  auto exe = executable_path();
  auto dir = executable_dir();
  ASSERT_TRUE(exe && dir);
  EXPECT_EQ(exe->parent_path(), *dir);
  EXPECT_TRUE(std::filesystem::is_regular_file(*exe));
  EXPECT_EQ(exe->filename(), "miravel_core_tests");
}

TEST(Paths, Utf8RoundTrip) {
  const std::string name = "\xE8\xA8\xAD\xE5\xAE\x9A.ini";  // 設定.ini
  EXPECT_EQ(path_to_utf8(path_from_utf8("/tmp/終點/" + name)), "/tmp/終點/" + name);
  // The native form is expected to hold the same UTF-8 bytes.
  EXPECT_EQ(path_from_utf8(name).native(), name);
}

}  // namespace
}  // namespace miravel
