/*
 * Finds launch options in the argument list by exact match and reads their texts with strict,
 * locale-free number parsers. These turn every malformed or out-of-range text into none.
 * parse_launch_options looks up each option and parses the element after it. A missing option, a
 * missing value and a bad value all end as none, so later code applies its own defaults.
 */
#include "app/launch_options.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace miravel {

std::optional<std::size_t> find_option(Args args, std::string_view name) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i] == name) return i;
  return std::nullopt;
}

bool has_flag(Args args, std::string_view name) { return find_option(args, name).has_value(); }

std::optional<std::string> option_text(Args args, std::string_view name) {
  auto i = find_option(args, name);
  // The next element is taken even when it is itself an option: "--seed --style" gives "--style",
  // which the number parsers then reject.
  if (!i || *i + 1 >= args.size()) return std::nullopt;
  return args[*i + 1];
}

std::optional<std::uint64_t> parse_whole(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // Digits are checked before from_chars, so "-1", " 1" and "++1" give none. A value above 2^64 -
  // 1 makes from_chars report result_out_of_range, which also gives none.
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

namespace {

// Checks the shape [+-]? (digits [. digits?]? | . digits) ([eE] [+-]? digits)?
// and returns the text from_chars should see (without a leading "+").
std::optional<std::string_view> decimal_form(std::string_view s) {
  // Examples: "1.", ".5" and "-2e3" pass, while ".", "1e" and "+-1" fail. "inf" and "nan" have no
  // digits, and "0x1" stops at the x before the end, so both kinds fail.
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  // from_chars takes no leading "+", so it is dropped here. s is not empty at this point, because
  // at least one digit was seen.
  if (s.front() == '+') s.remove_prefix(1);
  return s;
}

template <class T>
std::optional<T> parse_float(std::string_view text) {
  auto form = decimal_form(text);
  if (!form) return std::nullopt;
  const char* b = form->data();
  const char* e = b + form->size();
  T v{};
  auto [end, ec] = std::from_chars(b, e, v);
  // A parse that used the whole text returns its value only when finite, so no infinity or NaN is
  // passed on.
  if (ec == std::errc() && end == e) {
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: an underflow rounds to (signed) zero, an overflow is not
  // a usable value. Tell them apart with a wider type.
  long double w = 0;
  auto [end2, ec2] = std::from_chars(b, e, w);
  if (ec2 == std::errc() && end2 == e) {
    // Example for float: "1e-50" parses in long double as 1e-50, which is below the float maximum,
    // and narrows to 0, while "1e39" is above it and gives none. Where long double is no wider
    // than T, this parse is out of range too and the result is none.
    if (std::fabs(w) > static_cast<long double>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(w);
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> parse_f64(std::string_view s) { return parse_float<double>(s); }
std::optional<float> parse_f32(std::string_view s) { return parse_float<float>(s); }

LaunchOptions parse_launch_options(Args args) {
  auto whole = [&](std::string_view name) -> std::optional<std::uint64_t> {
    auto t = option_text(args, name);
    return t ? parse_whole(*t) : std::nullopt;
  };
  auto f64 = [&](std::string_view name) -> std::optional<double> {
    auto t = option_text(args, name);
    return t ? parse_f64(*t) : std::nullopt;
  };
  // Kept in double precision but handed on in single precision: a value
  // beyond the single range would become infinite there.
  auto f64_narrowed = [&](std::string_view name) -> std::optional<double> {
    auto v = f64(name);
    // Example: "--t 1e39" parses as a double but is above the float maximum, so t becomes none.
    if (v && std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return v;
  };
  auto f32 = [&](std::string_view name) -> std::optional<float> {
    auto t = option_text(args, name);
    return t ? parse_f32(*t) : std::nullopt;
  };
  LaunchOptions o;
  o.seed = whole("--seed");
  o.style = whole("--style");
  o.t = f64_narrowed("--t");  // the tunnel time
  o.warpcolor = whole("--warpcolor");
  o.mono = whole("--mono");
  o.tab = whole("--tab");
  o.wave = whole("--wave");
  o.preset = whole("--preset");
  o.breath = f64("--breath");
  o.breathpat = whole("--breathpat");
  o.breathbg = whole("--breathbg");
  o.cosmos = whole("--cosmos");
  o.cosmost = f64_narrowed("--cosmost");  // the scene time
  o.shot = option_text(args, "--shot");
  o.exitpic = option_text(args, "--exitpic");
  // A path with a line break could not be remembered in the settings file
  // (nor name a usable file): treated like a missing option.
  if (o.exitpic && o.exitpic->find_first_of("\r\n") != std::string::npos) o.exitpic.reset();
  o.fly = option_text(args, "--fly");
  o.seconds = f32("--seconds");
  o.endt = f32("--endt");
  o.swirl = f32("--swirl");
  o.clear = f32("--clear");
  o.orbclear = f32("--orbclear");
  o.p = f32("--p").value_or(0.0f);
  // Flags match anywhere in the list, so a flag written as another option's value, as in "--shot
  // --panel", both sets the flag and becomes that option's text.
  o.fullscreen = has_flag(args, "--fullscreen");
  o.autostart = has_flag(args, "--autostart");
  o.panel = has_flag(args, "--panel");
  o.scene = has_flag(args, "--scene");
  return o;
}

WindowSize parse_window_size(Args args) {
  WindowSize size;
  auto t = option_text(args, "--size");
  if (!t) return size;
  const std::string_view s = *t;
  // Example: "800x600" gives 800 by 600. "800X600" has no lower-case x, and "800x" has an empty
  // height that does not parse, so both keep 1376 by 768.
  const auto x = s.find('x');
  if (x == std::string_view::npos) return size;
  auto w = parse_f32(s.substr(0, x));
  auto h = parse_f32(s.substr(x + 1));
  if (!w || !h) return size;
  return {*w, *h};
}

}  // namespace miravel
