// UTF-8 decoding shared by the settings file, the fonts and the text drawn in
// the tunnel. Header only; no window or GL code.
#pragma once

#include <cstddef>
#include <string_view>

namespace miravel::utf8 {

// Length (1 to 4) of the sequence that starts at s[i], with its value in
// `cp`; 0 when s[i] is no lead byte or the sequence is cut short or broken.
// Only the byte structure is checked: see `well_formed` for the value.
inline std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t len = 0;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  return len;
}

// True when `cp`, decoded from `len` bytes, is in its shortest form, within
// Unicode and not a surrogate.
inline bool well_formed(char32_t cp, std::size_t len) {
  static constexpr char32_t MIN[] = {0, 0, 0x80, 0x800, 0x10000};
  return len >= 1 && len <= 4 && cp >= MIN[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Length of the well-formed sequence at s[i], with its value in `cp`; 0 when
// the bytes there are not one (broken, cut short, overlong, a surrogate or
// beyond Unicode).
inline std::size_t well_formed_at(std::string_view s, std::size_t i, char32_t& cp) {
  const std::size_t len = decode(s, i, cp);
  return len != 0 && well_formed(cp, len) ? len : 0;
}

// The code point at s[i], moving i past it. A byte that starts no complete
// sequence gives U+FFFD and moves i by one, so text with stray bytes still
// shows where they were.
inline char32_t next_codepoint(std::string_view s, std::size_t& i) {
  char32_t cp = 0;
  const std::size_t len = decode(s, i, cp);
  if (len == 0) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

// True when all of `s` is well-formed UTF-8.
inline bool valid(std::string_view s) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = well_formed_at(s, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace miravel::utf8
