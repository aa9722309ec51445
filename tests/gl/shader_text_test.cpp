/*
 * Table-driven checks of prepare_shader_text. Comment text from the first // onward is cut, blank
 * lines and lines of only white space (including some non-ASCII spaces) are dropped, CR LF reads
 * as LF, and the result has no trailing newline. A second test expects the CR LF copy of a text to
 * prepare exactly like its LF original.
 */
#include "gl/shader_text.h"

#include <gtest/gtest.h>

namespace miravel::tunnel {
namespace {

struct Case {
  const char* name;
  std::string_view in;
  std::string_view out;
};

TEST(ShaderText, PreparesLinesAsTheDriverShouldSeeThem) {
  const Case cases[] = {
      {"empty", "", ""},
      {"comment header then version", "// ==== 通道 ====\n// 說明\n#version 330 core\nout vec4 c;\n",
       "#version 330 core\nout vec4 c;"},
      {"indent and space before comment kept", "    x = 1; // 設定\n", "    x = 1; "},
      {"blank, spaces+comment, ideographic spaces vanish", "a\n\n   // only comment\n\xE3\x80\x80\xE3\x80\x80\n\t \nb",
       "a\nb"},
      {"crlf same as lf", "a\r\n  b // c\r\nd\r\n", "a\n  b \nd"},
      {"final line without lf", "a\nb", "a\nb"},
      {"no block comments", "/* x */ y\n", "/* x */ y"},
      {"first // only", "a // b // c\n", "a "},
      {"cut leaves url-like text", "x//y\n", "x"},
      {"nbsp and em space are white", "\xC2\xA0\xE2\x80\x83\nz", "z"},
      {"chinese text is visible", "中\n", "中"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prepare_shader_text(c.in), c.out) << c.name;
  }
}

TEST(ShaderText, CrLfAndLfPrepareAlike) {
  const std::string lf = "// h\n#version 330 core\n  float a; // z\n\nvoid main(){}\n";
  std::string crlf;
  // Puts a '\r' before each '\n', so "a\n" becomes "a\r\n".
  for (char ch : lf) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  EXPECT_EQ(prepare_shader_text(lf), prepare_shader_text(crlf));
}

}  // namespace
}  // namespace miravel::tunnel
