#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace miravel::utf8 {
namespace {

std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) out.push_back(next_codepoint(s, i));
  return out;
}

TEST(Utf8, DecodesEachLengthAndReplacesBrokenBytesOneAtATime) {
  EXPECT_EQ(code_points("a\xC3\xA9\xE8\xA8\xAD\xF0\x9F\x8C\x99"), (std::vector<char32_t>{U'a', 0xE9, 0x8A2D, 0x1F319}));
  // A stray continuation byte, a lead byte cut short by the end, and a lead
  // byte followed by ASCII: each bad byte is one U+FFFD, the rest survives.
  EXPECT_EQ(code_points("\x80z"), (std::vector<char32_t>{0xFFFD, U'z'}));
  EXPECT_EQ(code_points("x\xE8\xA8"), (std::vector<char32_t>{U'x', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(code_points("\xC3q"), (std::vector<char32_t>{0xFFFD, U'q'}));
  EXPECT_EQ(code_points("\xFF"), (std::vector<char32_t>{0xFFFD}));
}

TEST(Utf8, ValidRefusesOverlongSurrogatesAndValuesBeyondUnicode) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"", true},
      {"C:\\Windows", true},
      {"\xE8\xA8\xAD\xE5\xAE\x9A.ini", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF, the last code point
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong '/' in three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"ok\xE8\xA8", false},        // cut short at the end
      {"\xA8", false},              // a lone continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(valid(c.text), c.ok) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace miravel::utf8
