/*
 * Checks the strings shown during breath practice and the phase countdown number. The practice()
 * helper builds the settings, and each case compares a formatted value with its expected text.
 */
#include "breath/breath_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace miravel {
namespace {

// The settings are enabled and running unless finished, so a finished practice is stopped.
BreathSettings practice(std::uint64_t pattern, float minutes, double elapsed, bool finished = false) {
  BreathSettings b;
  b.pattern = pattern;
  b.minutes = minutes;
  b.elapsed = elapsed;
  b.enabled = true;
  b.running = !finished;
  b.finished = finished;
  return b;
}

TEST(BreathTexts, Table) {
  struct Case {
    std::string got, want;
  };
  // Numbers round to one decimal and lose a trailing .0, and -0.04 shows as "0". Zero phases are
  // left out of labels, and so is a 0.05 s phase, while 0.06 s shows rounded to 0.1. With a limit,
  // the time line shows time left: 4-7-8 over 1 minute makes 4 cycles of 19 s, so 76 - 10 leaves
  // 1:06. Without a limit it shows elapsed time.
  const Case cases[] = {
      {format_trim_zero(4.0f), "4"},
      {format_trim_zero(5.5f), "5.5"},
      {format_trim_zero(2.26f), "2.3"},
      {format_trim_zero(10.0f), "10"},
      {format_trim_zero(0.04f), "0"},
      {format_trim_zero(-0.04f), "0"},
      {breath_pattern_label({4, 7, 8, 0}), "吸 4・屏 7・呼 8"},
      {breath_pattern_label({4, 0, 6, 0}), "吸 4・呼 6"},
      {breath_pattern_label({5.5f, 0, 5.5f, 0}), "吸 5.5・呼 5.5"},
      {breath_pattern_label({0.05f, 0, 0, 0.06f}), "停 0.1"},
      {breath_pattern_label({0, 0, 0, 0}), ""},
      {breath_time_text(75.0), "1:15"},
      {breath_time_text(304.4), "5:04"},
      {breath_time_text(-3.0), "0:00"},
      {breath_pattern_line(practice(0, 5, 4)), "4-6 呼吸　吸 4・呼 6"},
      {breath_time_line(practice(0, 0, 75.4)), "第 8 次・已 1:15"},
      {breath_time_line(practice(2, 1, 10)), "第 1 次・剩 1:06"},
      {breath_time_line(practice(1, 5, 304, true)), "共 19 次呼吸・5:04"},
      {breath_time_line(practice(0, 0, 20, true)), "共 0 次呼吸・0:20"},
      {breath_time_line(practice(0, 5, 4)), "第 1 次・剩 4:56"},
      {breath_time_line(practice(0, 5, -2.5)), "剩 5:00"},
      {breath_time_line(practice(0, 0, -2.5)), "已 0:00"},
      {std::string(breath_phase_label(practice(0, 5, -2.5))), "準備"},
      {std::string(breath_phase_label(practice(0, 5, 5))), "呼氣"},
      {std::string(breath_phase_label(practice(1, 5, 5))), "屏息"},
      {std::string(breath_phase_label(practice(1, 5, 304, true))), "完成"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);

  BreathSettings custom = practice(5, 5, 1);
  custom.custom = {3, 0, 3, 0};
  EXPECT_EQ(breath_pattern_line(custom), "自訂　吸 3・呼 3");
}

TEST(BreathTexts, Numbers) {
  // The number is the whole seconds left, rounded up: 2.5 s of countdown shows 3. The 4-6 exhale
  // starts at 4 s and shows 6. The box pattern at 5 s is 1 s into its 4 s hold and shows 3.
  EXPECT_EQ(breath_number(practice(0, 5, -2.5)), 3);
  EXPECT_EQ(breath_number(practice(0, 5, -0.2)), 1);
  EXPECT_EQ(breath_number(practice(0, 5, 4.0)), 6);
  EXPECT_EQ(breath_number(practice(0, 5, 5.0)), 5);
  EXPECT_EQ(breath_number(practice(1, 5, 5.0)), 3);
  EXPECT_EQ(breath_number(practice(1, 5, 304, true)), std::nullopt);
}

}  // namespace
}  // namespace miravel
