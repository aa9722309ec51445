/*
 * Checks the low-level value helpers that the settings readers build on: parsing numbers and whole
 * numbers, reading keys through a scope with defaults and clamping, stepping through comma lists,
 * and writing values back in the text forms the readers accept. The read-back tests tie the two
 * directions together. A written percent loses any precision below one whole percent, while
 * write_shortest gives back the exact float. The last test pins entries of the name tables.
 */
#include "settings/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/names.h"

namespace miravel {
namespace {

// Splits the text into lines and builds a document from them.
IniDoc doc_of(std::string_view text) { return IniDoc::from_lines(IniDoc::split_lines(text)); }

TEST(SettingValues, NumberParsing) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string_view text;
    std::optional<float> value;
  };
  // Accepted: an optional single sign, digits with a leading or trailing dot, exponents in either
  // case, and inf or infinity in any case. Overflow gives ±inf and underflow gives 0. Rejected:
  // empty text, a bare dot or exponent, doubled signs, hex, a comma as decimal mark, and inner
  // spaces.
  const Case cases[] = {
      {"852", 852.0f},       {"+4.5", 4.5f},        {"-2", -2.0f},          {".5", 0.5f},
      {"1.", 1.0f},          {"1e3", 1000.0f},      {"2E-1", 0.2f},         {"INF", inf},
      {"-Infinity", -inf},   {"1e999", inf},        {"-1e999", -inf},       {"1e-999", 0.0f},
      {"", std::nullopt},    {"abc", std::nullopt}, {"1e", std::nullopt},   {".", std::nullopt},
      {"+-1", std::nullopt}, {"++1", std::nullopt}, {"0x10", std::nullopt}, {"1,5", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(parse_setting_number(c.text), c.value);
  }
  // NaN is checked separately because NaN never compares equal, so EXPECT_EQ would fail.
  auto nan = parse_setting_number("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(SettingValues, WholeNumbers) {
  EXPECT_EQ(parse_whole_number("+42"), 42u);
  // The largest uint64 parses; one more overflows to nullopt instead of wrapping.
  EXPECT_EQ(parse_whole_number("18446744073709551615"), 18446744073709551615u);
  EXPECT_EQ(parse_whole_number("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parse_whole_number("100000000000000000000"), std::nullopt);
  // Not accepted: a minus sign, a fraction, a trailing space or a hex prefix; a lone plus has no
  // digits.
  for (auto bad : {"-1", "4.2", "", "+", "1 ", "0x1"}) EXPECT_EQ(parse_whole_number(bad), std::nullopt) << bad;
}

TEST(SettingValues, KeyRulesThroughAScope) {
  IniDoc d = doc_of(
      "[m]\nlow=10\nhigh=5000\nbad=abc\nnan=nan\ninf=inf\n"
      "p30=30\np250=250\npneg=-5\npnan=NaN\n"
      "on=1\ntrue=true\nno=no\nzero=0\n01=01\n"
      "style=星雲\u3000\nenglish=Nebula\nleft=左旋\nright=右旋\n"
      "amb=雨聲, 鳥叫,無,xx,雨聲\nempty=\nfile=  /a b/c.wav \n");
  IniScope s{&d, std::nullopt};
  // Numbers are clamped to [min, max]. Unparsable, absent or NaN values give the default 852,
  // while inf clamps to 4000.
  EXPECT_EQ(read_number(s, "m", "low", 852, 20, 4000), 20.0f);
  EXPECT_EQ(read_number(s, "m", "high", 852, 20, 4000), 4000.0f);
  EXPECT_EQ(read_number(s, "m", "bad", 852, 20, 4000), 852.0f);
  EXPECT_EQ(read_number(s, "m", "absent", 852, 20, 4000), 852.0f);
  EXPECT_EQ(read_number(s, "m", "nan", 852, 20, 4000), 852.0f);
  EXPECT_EQ(read_number(s, "m", "inf", 852, 20, 4000), 4000.0f);
  // A percent is divided by 100 and then clamped to [0, 1]; NaN keeps the default.
  EXPECT_FLOAT_EQ(read_percent(s, "m", "p30", 0.5f), 0.3f);
  EXPECT_EQ(read_percent(s, "m", "p250", 0.5f), 1.0f);
  EXPECT_EQ(read_percent(s, "m", "pneg", 0.5f), 0.0f);
  EXPECT_EQ(read_percent(s, "m", "pnan", 0.5f), 0.5f);
  // Only the exact text 1 switches on, so true and 01 stay off. The on-by-default switch turns off
  // only for 0, so no stays on.
  EXPECT_TRUE(read_switch_off_default(s, "m", "on"));
  EXPECT_FALSE(read_switch_off_default(s, "m", "true"));
  EXPECT_FALSE(read_switch_off_default(s, "m", "01"));
  EXPECT_FALSE(read_switch_off_default(s, "m", "absent"));
  EXPECT_TRUE(read_switch_on_default(s, "m", "no"));
  EXPECT_FALSE(read_switch_on_default(s, "m", "zero"));
  EXPECT_TRUE(read_switch_on_default(s, "m", "absent"));
  // The trailing ideographic space U+3000 is trimmed before matching. Nebula matches no name and
  // gives 3, the default passed in.
  EXPECT_EQ(read_choice(s, "m", "style", STYLE_NAMES, 3), 0u);
  EXPECT_EQ(read_choice(s, "m", "english", STYLE_NAMES, 3), 3u);
  EXPECT_TRUE(read_spin_left(s, "m", "left"));
  EXPECT_FALSE(read_spin_left(s, "m", "right"));
  EXPECT_FALSE(read_spin_left(s, "m", "absent"));
  // Words are trimmed, the unknown word xx adds nothing, and the repeated 雨聲 sets bit 3 only once.
  EXPECT_EQ(list_mask(*s.get("m", "amb"), AMBIENCE_NAMES), (1u << 3) | (1u << 9) | 1u);
  EXPECT_EQ(list_mask(*s.get("m", "empty"), AMBIENCE_NAMES), 0u);
  // Surrounding spaces are trimmed and inner spaces are kept.
  EXPECT_EQ(read_text(s, "m", "file"), "/a b/c.wav");
  EXPECT_EQ(read_text(s, "m", "absent"), "");
}

TEST(SettingValues, ListSteps) {
  std::size_t pos = 0;
  std::vector<std::string_view> words;
  while (auto w = next_list_word(" a ,,b,", pos)) words.push_back(*w);
  EXPECT_EQ(words, (std::vector<std::string_view>{"a", "", "b", ""}));
  pos = 0;
  std::vector<float> nums;
  while (auto v = next_list_float("30,-1, x ,NaN,0.5,2", pos)) nums.push_back(*v);
  EXPECT_EQ(nums, (std::vector<float>{30, -1, 0.5f, 2}));
}

TEST(SettingValues, WrittenForms) {
  struct Case {
    std::string written, expected;
  };
  // write_whole rounds halves away from zero and never writes -0. write_fixed rounds the float's
  // exact binary value, so 0.125 gives 0.13. write_shortest writes plain digits with no exponent,
  // just enough to identify the float, so 1e-7 becomes 0.0000001. NaN is written as 0, and
  // write_list joins names in bit order with bare commas.
  const Case cases[] = {
      {write_whole(299.6f), "300"},
      {write_whole(2.5f), "3"},
      {write_whole(86400.0f), "86400"},
      {write_whole(-0.2f), "0"},
      {write_fixed(0.8f, 2), "0.80"},
      {write_fixed(6.0f, 1), "6.0"},
      {write_fixed(1.5f, 2), "1.50"},
      {write_fixed(0.05f, 2), "0.05"},
      {write_fixed(0.125f, 2), "0.13"},
      {write_fixed(1.005f, 2), "1.00"},  // the float lies below 1.005
      {write_shortest(852.0f), "852"},
      {write_shortest(0.5f), "0.5"},
      {write_shortest(7.5f), "7.5"},
      {write_shortest(1e-7f), "0.0000001"},
      {write_shortest(1e20f), "100000000000000000000"},
      {write_shortest(-0.25f), "-0.25"},
      {write_shortest(123456.5f), "123456.5"},
      {write_shortest(0.3f), "0.3"},
      {write_percent(0.35f), "35"},
      {write_percent(0.356f), "36"},
      {write_percent(0.125f), "13"},
      {write_percent(0.0049f), "0"},
      {write_percent(1.0f), "100"},
      {write_percent(std::nanf("")), "0"},
      {write_shortest(std::nanf("")), "0"},
      {write_switch(true), "1"},
      {write_switch(false), "0"},
      {write_spin(true), "左旋"},
      {write_spin(false), "右旋"},
      {write_list((1u << 3) | (1u << 10), AMBIENCE_NAMES), "雨聲,蛙鳴"},
      {write_list(0, AMBIENCE_NAMES), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(SettingValues, WrittenFormsReadBack) {
  // 0.356 is written 36 and comes back as 0.36.
  IniDoc d;
  d.set("s", "v", write_percent(0.356f));
  EXPECT_FLOAT_EQ(read_percent(IniScope{&d, std::nullopt}, "s", "v", 0), 0.36f);
  // These floats, including 1/3, come back unchanged, so write_shortest loses nothing.
  for (float v : {0.1f, 963.25f, 0.3f, 3600.0f, 1.0f / 3.0f}) {
    EXPECT_EQ(parse_setting_number(write_shortest(v)), v);
  }
}

TEST(NameTables, AmbienceNames) {
  // The mask 0b11 yields just one name, and bit 11 lies beyond the table and yields none.
  EXPECT_EQ(ambience_names(0b11), std::vector<std::string_view>{"粉紅噪音"});
  EXPECT_EQ(ambience_names((1u << 3) | (1u << 10)), (std::vector<std::string_view>{"雨聲", "蛙鳴"}));
  EXPECT_TRUE(ambience_names(1u << 11).empty());
  // These table entries hold non-ASCII symbols written as escapes: U+2192 and U+FF0B.
  EXPECT_EQ(FLY_DIRECTION_NAMES[0], "遠\u2192近");
  EXPECT_EQ(BREATH_GUIDE_NAMES[0], "音調\uFF0B氣息");
  EXPECT_EQ(WARP_MONO_COLORS[7].name, "粉");
  EXPECT_EQ(WARP_MONO_COLORS[4].g, 0.85f);
}

}  // namespace
}  // namespace miravel
