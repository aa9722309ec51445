#include "selftest/initest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/paths.h"
#include "settings/ini_doc.h"
#include "settings/schema.h"

namespace miravel {
namespace {

namespace fs = std::filesystem;

// `text` has the form `pattern`, in which each '#' stands for one digit.
bool has_form(std::string_view text, std::string_view pattern) {
  return std::ranges::equal(text, pattern, [](char t, char p) { return p == '#' ? t >= '0' && t <= '9' : t == p; });
}

class Initest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/miravel-initest-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    file = dir / path_from_utf8("設定.ini");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string read() {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir, file;
};

TEST_F(Initest, CreatesFileAndSecondRunChangesNothing) {
  ASSERT_EQ(run_initest_file(file), 0);
  const std::string first = read();
  EXPECT_TRUE(has_form(first,
                       "[通道]\r\nseconds=123\r\nseed=42\r\n\r\n"
                       "[狀態 ####-##-## ##:##:##]\r\n"
                       "通道.seconds=123\r\n通道.seed=42\r\n"))
      << first;
  ASSERT_EQ(run_initest_file(file), 0);
  EXPECT_EQ(read(), first);
}

TEST_F(Initest, WhatItSavesReadsBack) {
  // The head lines go into [通道]; the marked line after them, no header
  // while something stands before it, must not turn into the first [通道].
  { std::ofstream(file, std::ios::binary) << "seconds=60\n\xEF\xBB\xBF[通道]\nseed=5\n"; }
  ASSERT_EQ(run_initest_file(file), 0);
  const IniDoc back = IniDoc::load_from(file);
  EXPECT_EQ(back.get("通道", "seconds"), "123");
  EXPECT_EQ(back.get("通道", "seed"), "42");
  ASSERT_EQ(back.state_sections().size(), 1u);
  ASSERT_EQ(run_initest_file(file), 0);
  EXPECT_EQ(IniDoc::load_from(file).lines(), back.lines());
}

TEST_F(Initest, FailsWhenTheFileIsAFolder) {
  fs::create_directory(file);
  EXPECT_EQ(run_initest_file(file), 1);
  EXPECT_TRUE(fs::is_directory(file));
}

// A file edited by hand: marks, LF ends, comments, head keys, reserved
// lines, a duplicate section and 16 states that all differ.
TEST_F(Initest, HandEditedFileKeepsItsShape) {
  std::string text =
      "\xEF\xBB\xBF\xEF\xBB\xBF; my settings\n"
      "flow=2\n"
      "seed=7\n"
      "[通道]\n"
      "# keep me\n"
      "seconds = 60\n"
      "unknown=kept\n"
      "; 預留 drop me\n"
      "\n"
      "[通道]\n"
      "seconds=999\n"
      "[其他]\n"
      "x=;y\n";
  for (int i = 0; i < 16; ++i) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "\n[狀態 2024-01-01 00:00:%02d]\n通道.seconds=%d\n", i, i);
    text += buf;
  }
  { std::ofstream(file, std::ios::binary) << text; }
  ASSERT_EQ(run_initest_file(file), 0);

  IniDoc back = IniDoc::load_from(file);
  const std::string bytes = read();
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), std::string::npos);
  EXPECT_EQ(bytes.find("預留"), std::string::npos);
  EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);
  // seed moved from the head into [通道]; the rest stays in place.
  ASSERT_GE(back.lines().size(), 12u);
  const std::vector<std::string> head(back.lines().begin(), back.lines().begin() + 12);
  EXPECT_EQ(head, (std::vector<std::string>{"; my settings", "flow=2", "[通道]", "# keep me", "seconds=123",
                                            "unknown=kept", "seed=42", "", "[通道]", "seconds=999", "[其他]", "x=;y"}));
  auto states = back.state_sections();
  ASSERT_EQ(states.size(), MAX_REMEMBERED_STATES);
  EXPECT_EQ(states.front(), "狀態 2024-01-01 00:00:02");
  IniScope newest{&back, states.back()};
  EXPECT_EQ(newest.get("通道", "seconds"), "123");
  EXPECT_EQ(newest.get("通道", "seed"), "42");
  EXPECT_EQ(newest.get("通道", "flow"), "2");
}

}  // namespace
}  // namespace miravel
