/*
 * Turns the breathing practice's settings into the texts it shows: the pattern label, the clock,
 * the cycle line, the phase name and the big number. Each function reads BreathSettings and
 * derives the four phase durations with breath_durations. The time-dependent texts then place
 * elapsed within a cycle through breath_phase_at, or within the whole practice through
 * breath_cycle_plan. A negative elapsed is the countdown before the first phase, and finished
 * takes precedence over both.
 */
#include "breath/breath_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "breath/breath_coupling.h"
#include "breath/breath_plan.h"
#include "settings/breath_phase.h"

namespace miravel {

namespace {

// round(max(v, 0)) as a whole number of seconds, kept far from overflow.
std::int64_t whole_seconds(double v) {
  // NaN fails v > 0.0 just as negatives do, so both give 0; the cap keeps huge values inside int64
  // before llround.
  if (!(v > 0.0)) return 0;
  if (v > 9.0e15) return 9'000'000'000'000'000;
  return static_cast<std::int64_t>(std::llround(v));
}

std::int64_t ceil_at_least_one(double v) {
  // Values of 1 or less, and NaN, give 1, so the number shown never reaches 0: 0.3 s left shows 1
  // and 2.1 s shows 3.
  if (!(v > 1.0)) return 1;
  if (v > 9.0e15) return 9'000'000'000'000'000;
  return static_cast<std::int64_t>(std::ceil(v));
}

}  // namespace

std::string format_trim_zero(float v) {
  char buf[64];
  // Fixed with precision 1 rounds to the nearest tenth; the largest float has 39 integer digits,
  // so 64 chars always hold it.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  std::string s(buf, r.ptr);
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  // A small negative such as -0.04 prints "-0.0", which is trimmed to "-0" and then replaced here.
  if (s == "-0") s = "0";
  return s;
}

std::string breath_pattern_label(const std::array<float, 4>& d) {
  std::string out;
  for (std::size_t i = 0; i < 4; ++i) {
    // Phases of 0.05 s or less, and NaN ones, are left out of the label.
    if (!(d[i] > 0.05f)) continue;
    if (!out.empty()) out += "・";
    out += BREATH_PHASE_SHORT_NAMES[i];
    out += ' ';
    out += format_trim_zero(d[i]);
  }
  return out;
}

std::string breath_time_text(double seconds) {
  const std::int64_t s = whole_seconds(seconds);
  // 75 s gives 75/60 = 1 and rest 15, so "1:15"; 5 s gives "0:05".
  std::string out = std::to_string(s / 60);
  out += ':';
  const std::int64_t rest = s % 60;
  if (rest < 10) out += '0';
  out += std::to_string(rest);
  return out;
}

std::string breath_pattern_line(const BreathSettings& b) {
  // A pattern index past the table gets the custom name.
  std::string out(b.pattern < BREATH_PATTERNS.size() ? BREATH_PATTERNS[b.pattern].name : BREATH_PATTERN_CUSTOM_NAME);
  out += "　";
  out += breath_pattern_label(breath_durations(b));
  return out;
}

std::string breath_time_line(const BreathSettings& b) {
  const std::array<float, 4> d = breath_durations(b);
  const BreathCyclePlan plan = breath_cycle_plan(d, b.minutes);
  // done clamps the countdown's negative elapsed to 0.
  const double done = b.elapsed > 0.0 ? b.elapsed : 0.0;
  if (b.finished) {
    return "共 " + std::to_string(plan.cycles) + " 次呼吸・" + breath_time_text(done);
  }
  // Total 300 with done 234 gives "剩 1:06"; a negative remainder shows 0:00 through whole_seconds.
  std::string time = plan.limited ? "剩 " + breath_time_text(plan.total - done) : "已 " + breath_time_text(done);
  if (b.elapsed < 0.0) return time;
  // breath_phase_at's cycle is zero-based; widening to 64 bits first keeps the +1 from wrapping.
  const std::uint64_t cycle = std::uint64_t{breath_phase_at(d, b.elapsed).cycle} + 1;
  return "第 " + std::to_string(cycle) + " 次・" + time;
}

std::string_view breath_phase_label(const BreathSettings& b) {
  if (b.finished) return "完成";
  if (b.elapsed < 0.0) return "準備";
  // Clamping to 3 keeps the index inside the four names.
  return BREATH_PHASE_NAMES[std::min<std::uint32_t>(breath_phase_at(breath_durations(b), b.elapsed).phase, 3)];
}

std::optional<std::int64_t> breath_number(const BreathSettings& b) {
  if (b.finished) return std::nullopt;
  if (b.elapsed < 0.0) return ceil_at_least_one(-b.elapsed);
  return ceil_at_least_one(breath_phase_at(breath_durations(b), b.elapsed).seconds_left);
}

}  // namespace miravel
