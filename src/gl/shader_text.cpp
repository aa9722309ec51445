/*
 * Cleans fragment-shader text for the driver and places #define lines after its #version line.
 * has_visible_char walks UTF-8 code points through utf8::next_codepoint, which alone moves the
 * index forward, and tests each against the white-space set below. prepare_shader_text relies on
 * it to drop lines that are empty once their "//" part is cut. insert_after_version_line finds the
 * first line beginning with "#version" and splices the given lines in after it.
 */
#include "gl/shader_text.h"

#include "platform/utf8.h"

#include <cstdint>

namespace miravel::tunnel {
namespace {

bool is_unicode_space(char32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;
  switch (c) {
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

bool has_visible_char(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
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
    // A CR is removed only when an LF follows it; a final CR without an LF stays, though a line
    // holding only that CR still counts as blank.
    if (had_lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Example: "x = 1; // note" keeps "x = 1; " with its trailing space.
    if (const auto c = line.find("//"); c != std::string_view::npos) line = line.substr(0, c);
    if (has_visible_char(line)) {
      // The LF goes before each kept line except the first, so "a\n\nb\n" becomes "a\nb".
      if (!first) out.push_back('\n');
      out.append(line);
      first = false;
    }
    start = end + 1;
  }
  return out;
}

std::string insert_after_version_line(std::string_view source, std::string_view lines) {
  std::size_t at = 0;
  for (std::size_t line = 0; line < source.size();) {
    const std::size_t end = source.find('\n', line);
    const std::size_t stop = end == std::string_view::npos ? source.size() : end;
    // Only a line beginning exactly with "#version" matches; leading spaces do not.
    if (source.substr(line, stop - line).starts_with("#version")) {
      at = end == std::string_view::npos ? source.size() : end + 1;
      break;
    }
    line = stop + 1;
  }
  std::string out;
  out.reserve(source.size() + lines.size() + 1);
  out.append(source.substr(0, at));
  // The at > 0 test keeps back() off an empty string; a #version line at the very end without an
  // LF gets one here.
  if (at > 0 && out.back() != '\n') out.push_back('\n');
  out.append(lines).append(source.substr(at));
  return out;
}

}  // namespace miravel::tunnel
