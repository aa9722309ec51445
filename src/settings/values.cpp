/*
 * Parses and writes the text form of setting values. parse_setting_number and parse_whole_number
 * accept strict number texts, while next_list_word and next_list_float walk comma lists.
 * choice_index and list_mask map names to rows and bits. The read_* helpers fetch a key through an
 * IniScope, then fall back to a default, clamp, or return nothing. The write_* helpers produce the
 * stored texts through format_rounded or shortest digits, and write_list is the inverse of
 * list_mask.
 */
#include "settings/values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "settings/names.h"

namespace miravel {

namespace {

// Exponent sign of a decimal text that overflowed even a double: tiny
// numbers have a negative exponent.
bool has_negative_exponent(std::string_view t) {
  std::size_t e = t.find_first_of("eE");
  // The first e or E marks the exponent; its sign is the next character.
  return e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-';
}

}  // namespace

std::optional<float> parse_setting_number(std::string_view text) {
  // One leading '+' is accepted because from_chars does not take it. "++5" and "+-5" are refused,
  // since stripping the '+' would otherwise let "-5" through.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
  }
  // Both empty text and a lone "+" have no number.
  if (text.empty()) return std::nullopt;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  float f = 0.0f;
  auto r = std::from_chars(first, last, f, std::chars_format::general);
  // Trailing characters refuse the whole text, so "1.5x" gives nothing.
  if (r.ptr != last) return std::nullopt;
  if (r.ec == std::errc{}) return f;
  // Only out-of-range results go on; texts with no number fail here.
  if (r.ec != std::errc::result_out_of_range) return std::nullopt;
  // Beyond float: go through double, then to the infinities or zero.
  const bool negative = text.front() == '-';
  double d = 0.0;
  // A double holds a wider range; a value in its range is narrowed to float.
  auto rd = std::from_chars(first, last, d, std::chars_format::general);
  if (rd.ptr != last) return std::nullopt;
  if (rd.ec == std::errc{}) return static_cast<float>(d);
  // Beyond double as well: "1e-400" becomes 0 with the text's sign, "1e400" becomes +infinity and
  // "-1e400" becomes -infinity.
  if (has_negative_exponent(text)) return negative ? -0.0f : 0.0f;
  return negative ? -INFINITY : INFINITY;
}

std::optional<std::uint64_t> parse_whole_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Only ASCII digits may follow the optional '+', so "-1", " 1" and "1.0" fail. Values above
  // 2^64-1 fail through from_chars.
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::string_view> next_list_word(std::string_view text, std::size_t& pos) {
  // pos past the end signals the list is used up. After the last piece, pos is size+1, so "a,"
  // gives "a", then "", then stops, and "" gives one empty word.
  if (pos > text.size()) return std::nullopt;
  std::size_t comma = text.find(',', pos);
  std::size_t end = comma == std::string_view::npos ? text.size() : comma;
  std::string_view piece = text.substr(pos, end - pos);
  pos = end + 1;  // past the end once the last piece was given
  return trim_ini(piece);
}

std::optional<float> next_list_float(std::string_view text, std::size_t& pos) {
  while (auto word = next_list_word(text, pos)) {
    // NaN counts as unparsable here as everywhere else.
    if (auto v = parse_setting_number(*word); v && !std::isnan(*v)) return v;
  }
  return std::nullopt;
}

std::optional<std::size_t> choice_index(std::string_view text, std::span<const std::string_view> rows) {
  // Matches exact text, and the first equal row wins.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == text) return i;
  return std::nullopt;
}

std::uint64_t list_mask(std::string_view text, std::span<const std::string_view> rows) {
  std::uint64_t mask = 0;
  std::size_t pos = 0;
  while (auto word = next_list_word(text, pos)) {
    auto row = choice_index(*word, rows);
    // Unknown names are ignored, and a repeated name sets the same bit. Rows at 64 and beyond
    // cannot fit in the mask.
    if (row && *row < 64) mask |= std::uint64_t{1} << *row;
  }
  return mask;
}

float read_number(const IniScope& s, std::string_view section, std::string_view key, float def, float lo, float hi) {
  auto text = s.get(section, key);
  if (!text) return def;
  auto v = parse_setting_number(*text);
  // NaN must be caught here: std::max(NaN, lo) returns NaN, so it would pass through the clamp.
  // Infinities clamp to lo or hi, and "-3" with lo 0.5 gives 0.5.
  if (!v || std::isnan(*v)) return def;
  return std::min(std::max(*v, lo), hi);
}

float read_percent(const IniScope& s, std::string_view section, std::string_view key, float def) {
  auto text = s.get(section, key);
  if (!text) return def;
  auto v = parse_setting_number(*text);
  if (!v || std::isnan(*v)) return def;
  // Percent becomes a fraction in 0..1: "150" gives 1.0 and "-5" gives 0.
  return std::min(std::max(*v / 100.0f, 0.0f), 1.0f);
}

std::uint64_t read_choice(const IniScope& s, std::string_view section, std::string_view key,
                          std::span<const std::string_view> rows, std::uint64_t def) {
  auto text = s.get(section, key);
  if (!text) return def;
  auto row = choice_index(*text, rows);
  return row ? *row : def;
}

bool read_switch_off_default(const IniScope& s, std::string_view section, std::string_view key) {
  auto text = s.get(section, key);
  // Only the exact text "1" is on; a missing key or any other text is off.
  return text && *text == "1";
}

bool read_switch_on_default(const IniScope& s, std::string_view section, std::string_view key) {
  auto text = s.get(section, key);
  // Only the exact text "0" is off; a missing key or any other text is on.
  return !(text && *text == "0");
}

bool read_spin_left(const IniScope& s, std::string_view section, std::string_view key) {
  auto text = s.get(section, key);
  // Only "左旋" means left, matching write_spin; all else reads as right.
  return text && *text == "左旋";
}

std::string read_text(const IniScope& s, std::string_view section, std::string_view key) {
  // A missing key and an empty value both give "".
  return s.get(section, key).value_or(std::string{});
}

std::optional<std::uint64_t> read_whole_number(const IniScope& s, std::string_view section, std::string_view key) {
  auto text = s.get(section, key);
  if (!text) return std::nullopt;
  // A missing key and bad text both give nothing.
  return parse_whole_number(*text);
}

namespace {

// `scaled` is the exact value times 10^decimals.
std::string format_rounded(double scaled, int decimals) {
  // NaN and the infinities are written as "0".
  if (!std::isfinite(scaled)) return "0";
  double r = std::round(scaled);  // half away from zero
  if (r == 0.0) r = 0.0;          // no "-0"
  char buf[400];
  // Writes the integer digits of |r|; fixed form of the largest double takes about 309 digits,
  // which fits the buffer.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(r), std::chars_format::fixed, 0);
  std::string_view digits(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t d = static_cast<std::size_t>(decimals);
  std::string out;
  if (r < 0.0) out.push_back('-');
  if (d == 0) return out.append(digits);
  // Pads short digit runs with zeros: scaled 5 with 2 decimals gives "0.05", and 12345 gives
  // "123.45".
  if (digits.size() <= d) {
    out.append("0.").append(d - digits.size(), '0').append(digits);
  } else {
    out.append(digits.substr(0, digits.size() - d)).append(".").append(digits.substr(digits.size() - d));
  }
  return out;
}

}  // namespace

// Rounds half away from zero: 2.5 gives "3", -2.5 gives "-3".
std::string write_whole(float v) { return format_rounded(static_cast<double>(v), 0); }

std::string write_fixed(float v, int decimals) {
  // Decimals are limited to 0..6, and scale is 10^decimals. For example, write_fixed(1.25f, 1)
  // scales to 12.5, rounds to 13 and writes "1.3".
  decimals = std::clamp(decimals, 0, 6);
  double scale = 1.0;
  for (int i = 0; i < decimals; ++i) scale *= 10.0;
  return format_rounded(static_cast<double>(v) * scale, decimals);
}

std::string write_shortest(float v) {
  // Zero, including -0, and non-finite values are written as "0".
  if (!std::isfinite(v)) return "0";
  if (v == 0.0f) return "0";
  // Shortest digits come from the scientific form ("8.52e+02"); they are
  // then laid out without an exponent.
  char buf[64];
  // Scientific form with no precision gives the shortest digits that read back as the same float,
  // e.g. 852 gives "8.52e+02".
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exp = 0;
  std::string_view exp_text = sci.substr(e + 1);
  // from_chars does not take a leading '+', so it is removed; '-' parses as is.
  if (exp_text.starts_with('+')) exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);
  // Value = 0.d1d2d3... * 10^(exp + 1)
  const int point = exp + 1;
  std::string out;
  if (v < 0.0f) out.push_back('-');
  if (point <= 0) {
    out.append("0.").append(static_cast<std::size_t>(-point), '0').append(digits);
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out.append(digits).append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out.append(digits.substr(0, static_cast<std::size_t>(point))).append(".");
    out.append(digits.substr(static_cast<std::size_t>(point)));
  }
  return out;
}

// 0.35f becomes 34.99999940 in double and rounds to "35".
std::string write_percent(float v) { return format_rounded(static_cast<double>(v) * 100.0, 0); }

std::string write_switch(bool on) { return on ? "1" : "0"; }

std::string write_spin(bool left) { return left ? "左旋" : "右旋"; }

// Row names of the set bits, in row order, joined by commas without spaces. Mask 0b101 over
// {a,b,c} gives "a,c", and mask 0 gives "". Bits at or beyond the row count or 64 are dropped.
std::string write_list(std::uint64_t mask, std::span<const std::string_view> rows) {
  std::string out;
  for (std::size_t i = 0; i < rows.size() && i < 64; ++i) {
    if (!(mask >> i & 1)) continue;
    if (!out.empty()) out.push_back(',');
    out.append(rows[i]);
  }
  return out;
}

}  // namespace miravel
