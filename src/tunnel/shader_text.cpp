/*
 * Cleans shader source text: cuts each line at its first "//", drops lines left with only Unicode
 * white space, and joins the rest with "\n" with no final newline.
 */
#include "tunnel/shader_text.h"

#include "platform/utf8.h"

#include <cstdint>

namespace miravel::tunnel {
namespace {

bool is_unicode_space(char32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;
  switch (c) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

bool has_visible_char(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    // next_codepoint advances i past the code point it returns.
    if (!is_unicode_space(utf8::next_codepoint(utf8, i))) return true;
  }
  return false;
}

std::string prepare_shader_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool first = true;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool had_lf = end != std::string_view::npos;
    if (!had_lf) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Only a line that ended in "\n" loses a trailing "\r".
    if (had_lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (const auto c = line.find("//"); c != std::string_view::npos) line = line.substr(0, c);
    if (has_visible_char(line)) {
      // The separator goes before every kept line but the first.
      if (!first) out.push_back('\n');
      out.append(line);
      first = false;
    }
    start = end + 1;
  }
  return out;
}

}  // namespace miravel::tunnel
