/*
 * Tests the launch option parser: whole-number and float text forms, overflow and non-finite
 * values, the range each float option keeps, the lookup rules over the argument list, and the
 * window size text. Each parse helper is checked on its own and again through parse_launch_options
 * with the same text, so an option reads exactly what its helper gives.
 */
#include "app/launch_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace miravel {
namespace {

// Puts the program name first, as argv has it; LookupRules shows that this element also takes part
// in the lookup.
std::vector<std::string> argv_of(std::initializer_list<const char*> items) {
  std::vector<std::string> v{"miravel"};
  for (const char* s : items) v.emplace_back(s);
  return v;
}

TEST(LaunchOptions, WholeNumberForms) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> want;
  };
  // Only plain ASCII decimal digits with at most one leading plus are taken. A minus (even on
  // zero), spaces, hex, exponents, fractions and full-width digits all give no value, and 2^64 is
  // one past the largest value.
  const Case cases[] = {
      {"42", 42},
      {"+42", 42},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::nullopt},  // 2^64
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"4x", std::nullopt},
      {"++4", std::nullopt},
      {" 4", std::nullopt},
      {"4 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"4.0", std::nullopt},
      {"-0", std::nullopt},
      {"４", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_whole(c.text), c.want) << '"' << c.text << '"';
    EXPECT_EQ(parse_launch_options(argv_of({"--seed", c.text})).seed, c.want) << c.text;
  }
}

TEST(LaunchOptions, FloatForms) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // Decimal forms with an optional sign, digits on either side of the point and an optional
  // exponent are taken. Infinity, NaN, hex floats, commas and results too large for a double give
  // no value, while an underflow such as 1e-400 becomes zero.
  const Case cases[] = {
      {"1.5", 1.5},
      {"+1.5", 1.5},
      {"-2", -2.0},
      {"3.", 3.0},
      {".25", 0.25},
      {"1e3", 1000.0},
      {"2.5E-1", 0.25},
      {"-0", -0.0},
      {"1e-400", 0.0},
      {"", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"1e", std::nullopt},
      {"e5", std::nullopt},
      {"1.5x", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x1p3", std::nullopt},
      {"inf", std::nullopt},
      {"-infinity", std::nullopt},
      {"nan", std::nullopt},
      {"NaN", std::nullopt},
      {"1e400", std::nullopt},
      {"1,5", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_f64(c.text), c.want) << '"' << c.text << '"';
    EXPECT_EQ(parse_launch_options(argv_of({"--breath", c.text})).breath, c.want) << c.text;
  }
  // 32-bit fields overflow earlier.
  EXPECT_EQ(parse_f32("1e38"), 1e38f);
  EXPECT_EQ(parse_f32("1e39"), std::nullopt);
  EXPECT_EQ(parse_launch_options(argv_of({"--seconds", "1e39"})).seconds, std::nullopt);
  EXPECT_EQ(parse_launch_options(argv_of({"--seconds", "90.5"})).seconds, 90.5f);
}

TEST(LaunchOptions, FloatOptionsBeyondTheirRangeAreAbsent) {
  // Every float option against values that fit only a wider type: the
  // single-precision fields and the two double fields narrowed to single
  // precision later (tunnel time, scene time) drop them; the breathing
  // time stays double.
  struct Case {
    const char* name;
    // Reads the option's field as a double, so float and double fields share one check; an absent
    // field stays absent.
    std::function<std::optional<double>(const LaunchOptions&)> field;
    bool double_kept;
  };
  const auto f = [](std::optional<float> v) -> std::optional<double> {
    return v ? std::optional<double>(*v) : std::nullopt;
  };
  // --p has no absent state and reads 0 when missing, so its lambda maps 0 to absent for the same
  // check.
  const Case cases[] = {
      {"--t", [](const LaunchOptions& o) { return o.t; }, false},
      {"--cosmost", [](const LaunchOptions& o) { return o.cosmost; }, false},
      {"--breath", [](const LaunchOptions& o) { return o.breath; }, true},
      {"--seconds", [&](const LaunchOptions& o) { return f(o.seconds); }, false},
      {"--endt", [&](const LaunchOptions& o) { return f(o.endt); }, false},
      {"--swirl", [&](const LaunchOptions& o) { return f(o.swirl); }, false},
      {"--clear", [&](const LaunchOptions& o) { return f(o.clear); }, false},
      {"--orbclear", [&](const LaunchOptions& o) { return f(o.orbclear); }, false},
      {"--p", [](const LaunchOptions& o) { return o.p == 0.0f ? std::nullopt : std::optional<double>(o.p); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto of = [&](const char* v) { return c.field(parse_launch_options(argv_of({c.name, v}))); };
    EXPECT_TRUE(of("3e38").has_value());
    EXPECT_TRUE(of("-3e38").has_value());
    EXPECT_TRUE(of("12.5").has_value());
    // 3.5e38 and 1e308 fit a double but not a float, so only a field that keeps doubles holds
    // them. 1e400 overflows even a double and is absent for every option.
    for (const char* big : {"1e39", "-1e39", "3.5e38", "1e308"}) EXPECT_EQ(of(big).has_value(), c.double_kept) << big;
    EXPECT_FALSE(of("1e400").has_value());
  }
}

TEST(LaunchOptions, LookupRules) {
  // First match wins; a value is the next element whatever it is.
  auto o = parse_launch_options(argv_of({"--seed", "5", "--seed", "7"}));
  EXPECT_EQ(o.seed, 5u);
  o = parse_launch_options(argv_of({"--shot", "a.png", "--fullscreen"}));
  EXPECT_EQ(o.shot, "a.png");
  EXPECT_TRUE(o.fullscreen);
  // --shot takes --fullscreen as its value, yet the flag lookup still finds --fullscreen on its
  // own.
  o = parse_launch_options(argv_of({"--shot", "--fullscreen"}));
  EXPECT_EQ(o.shot, "--fullscreen");
  EXPECT_TRUE(o.fullscreen);
  // Last element: the option is absent; a flag still counts.
  o = parse_launch_options(argv_of({"--fullscreen", "--seed"}));
  EXPECT_EQ(o.seed, std::nullopt);
  EXPECT_TRUE(o.fullscreen);
  // Exact, case-sensitive, no joined forms.
  o = parse_launch_options(argv_of({"--Seed", "3", "--seed=4", "--styles", "2", "-fullscreen"}));
  EXPECT_EQ(o.seed, std::nullopt);
  EXPECT_EQ(o.style, std::nullopt);
  EXPECT_FALSE(o.fullscreen);
  // Texts are taken as they are, empty included.
  o = parse_launch_options(argv_of({"--fly", "", "--exitpic", " pic.jpg"}));
  EXPECT_EQ(o.fly, "");
  EXPECT_EQ(o.exitpic, " pic.jpg");
  // The program's own name takes part in the lookup.
  std::vector<std::string> own{"--autostart", "--panel"};
  o = parse_launch_options(own);
  EXPECT_TRUE(o.autostart);
  EXPECT_TRUE(o.panel);
  EXPECT_FALSE(o.scene);
  // --p: 0 when absent or not a number.
  EXPECT_EQ(parse_launch_options(argv_of({})).p, 0.0f);
  EXPECT_EQ(parse_launch_options(argv_of({"--p", "abc"})).p, 0.0f);
  EXPECT_EQ(parse_launch_options(argv_of({"--p", "0.9"})).p, 0.9f);
  // Every field reaches its own option.
  o = parse_launch_options(argv_of({"--style",    "9",   "--t",      "3",    "--warpcolor", "1",    "--mono",      "2",
                                    "--tab",      "7",   "--wave",   "1",    "--preset",    "4",    "--breathpat", "2",
                                    "--breathbg", "1",   "--cosmos", "40",   "--cosmost",   "8",    "--endt",      "3",
                                    "--swirl",    "0.5", "--clear",  "0.25", "--orbclear",  "0.75", "--scene"}));
  EXPECT_EQ(o.style, 9u);
  EXPECT_EQ(o.t, 3.0);
  EXPECT_EQ(o.warpcolor, 1u);
  EXPECT_EQ(o.mono, 2u);
  EXPECT_EQ(o.tab, 7u);
  EXPECT_EQ(o.wave, 1u);
  EXPECT_EQ(o.preset, 4u);
  EXPECT_EQ(o.breathpat, 2u);
  EXPECT_EQ(o.breathbg, 1u);
  EXPECT_EQ(o.cosmos, 40u);
  EXPECT_EQ(o.cosmost, 8.0);
  EXPECT_EQ(o.endt, 3.0f);
  EXPECT_EQ(o.swirl, 0.5f);
  EXPECT_EQ(o.clear, 0.25f);
  EXPECT_EQ(o.orbclear, 0.75f);
  EXPECT_TRUE(o.scene);
}

TEST(LaunchOptions, WindowSize) {
  struct Case {
    const char* text;
    WindowSize want;
  };
  const WindowSize def{};
  // The size is two floats joined by a lowercase x. Any other shape, a third part, a space or a
  // non-finite number gives the default, while negative and fractional sizes pass through
  // unchanged.
  const Case cases[] = {
      {"800x600", {800, 600}},
      {"800X600", def},
      {"800", def},
      {"x600", def},
      {"800x", def},
      {"300x200", {300, 200}},
      {"1e3x5e2", {1000, 500}},
      {"800.5x600", {800.5f, 600}},
      {"800x600x4", def},
      {"800 x600", def},
      {"-800x600", {-800, 600}},
      {"infx600", def},
      {"", def},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_window_size(argv_of({"--size", c.text})), c.want) << c.text;
  EXPECT_EQ(def, (WindowSize{1376, 768}));
  // A --size that is the last element also gives the default.
  EXPECT_EQ(parse_window_size(argv_of({"--size"})), def);
}

}  // namespace
}  // namespace miravel
