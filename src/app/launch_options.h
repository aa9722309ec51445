// The command line: option lookup, the strict number forms and the record of
// launch options handed from main to the app creator.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace miravel {

struct LaunchOptions {
  std::optional<std::uint64_t> seed;
  std::optional<std::uint64_t> style;
  std::optional<double> t;
  std::optional<std::uint64_t> warpcolor;
  std::optional<std::uint64_t> mono;
  std::optional<std::uint64_t> tab;
  std::optional<std::uint64_t> wave;
  std::optional<std::uint64_t> preset;
  std::optional<double> breath;
  std::optional<std::uint64_t> breathpat;
  std::optional<std::uint64_t> breathbg;
  std::optional<std::uint64_t> cosmos;
  std::optional<double> cosmost;
  std::optional<std::string> shot;
  std::optional<std::string> exitpic;
  std::optional<std::string> fly;
  std::optional<float> seconds;
  std::optional<float> endt;
  std::optional<float> swirl;
  std::optional<float> clear;
  std::optional<float> orbclear;
  float p = 0.0f;  // 0 when absent or not a number
  bool fullscreen = false;
  bool autostart = false;
  bool panel = false;
  bool scene = false;
};

// The argument list, element 0 being the program's own name.
using Args = std::span<const std::string>;

// Index of the first element equal to name (byte for byte, whole length),
// element 0 included; none when no element matches.
std::optional<std::size_t> find_option(Args args, std::string_view name);
// A flag is set when some element matches.
bool has_flag(Args args, std::string_view name);
// The element right after the first match, whatever it is; none when there is
// no match or the match is the last element.
std::optional<std::string> option_text(Args args, std::string_view name);

// Whole number: an optional single leading "+" and one or more ASCII digits,
// at most 2^64 - 1. Anything else gives none.
std::optional<std::uint64_t> parse_whole(std::string_view s);
// Decimal number: optional sign, digits with an optional point, optional
// exponent; no spaces, no hex, no inf or nan; a value beyond the type's range
// gives none. Locale-free.
std::optional<double> parse_f64(std::string_view s);
std::optional<float> parse_f32(std::string_view s);

LaunchOptions parse_launch_options(Args args);

struct WindowSize {
  float width = 1376.0f;
  float height = 768.0f;
  friend constexpr bool operator==(WindowSize, WindowSize) = default;
};
// --size W x H, split at the first lower-case "x"; the default when absent or
// when either part does not parse.
WindowSize parse_window_size(Args args);

}  // namespace miravel
