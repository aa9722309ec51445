/*
 * Tests the helpers of the audio self-test: reading the report's verdict from its ending,
 * splitting it into lines, formatting check lines and numbers, the signal measures, and the length
 * of an offline render. The measures are fed sines made here at 48000 samples per second.
 */
#include "selftest/audio_selftest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace miravel {
namespace {

// Only text ending exactly with the marker passes, so a trailing CRLF or a later line fails.
TEST(ReportAllPassed, OnlyTheEndCounts) {
  EXPECT_TRUE(report_all_passed("全部通過"));
  EXPECT_TRUE(report_all_passed("[OK] a：b\r\n全部通過"));
  EXPECT_FALSE(report_all_passed("全部通過\r\n"));
  EXPECT_FALSE(report_all_passed("全部通過\r\n1 項沒過"));
  EXPECT_FALSE(report_all_passed("部通過"));  // 9 bytes
  EXPECT_FALSE(report_all_passed(""));
}

TEST(ReportLines, CrBeforeLfGoesWithIt) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(report_lines("a\r\nb\r\n全部通過"), (V{"a", "b", "全部通過"}));
  // A CR is dropped only right before an LF, and the empty piece after a final LF is left out.
  EXPECT_EQ(report_lines("a\rb\n\r\n"), (V{"a\rb", ""}));  // a lone CR stays; no empty last piece
  EXPECT_EQ(report_lines("x\r"), (V{"x\r"}));              // no LF after it: kept
  EXPECT_EQ(report_lines(""), V{});
}

TEST(SelftestFormat, LinesAndNumbers) {
  EXPECT_EQ(check_line(true, "全關是靜音", "峰值=0.0000"), "[OK] 全關是靜音：峰值=0.0000");
  // "[OK] " and "[X]  " are both five characters wide.
  EXPECT_EQ(check_line(false, "音效卡", "開不起來"), "[X]  音效卡：開不起來");
  EXPECT_EQ(fixed_text(0.45, 3), "0.450");
  EXPECT_EQ(fixed_text(-0.0126, 3), "-0.013");
  EXPECT_EQ(fixed_text(std::numeric_limits<double>::quiet_NaN(), 3), "NaN");
  EXPECT_EQ(fixed_text(852.0, 0), "852");
}

TEST(DominantFrequency, SineSilenceAndEmptyRange) {
  std::vector<float> sine(20000);
  for (std::size_t i = 0; i < sine.size(); ++i)
    sine[i] = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 200.0 * i / 48000.0));
  // The search starts at sample 100 and tries 160 to 280, finding the sine's 200.
  EXPECT_EQ(dominant_frequency(sine, 100, 160, 280), 200);
  const std::vector<float> silence(9600, 0.0f);
  // With silence the answer is 280, and a range whose start is past its end gives no value.
  EXPECT_EQ(dominant_frequency(silence, 0, 160, 280), 280);
  EXPECT_FALSE(dominant_frequency(silence, 0, 281, 280).has_value());
}

TEST(Measures, MagnitudeRmsCorrelation) {
  std::vector<float> a(48000), b(48000);
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = 0.3f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * i / 48000.0));
    b[i] = -a[i];
  }
  // Over 48000 samples, 440 and 500 both fit in whole cycles, giving the amplitude and near zero.
  EXPECT_NEAR(magnitude_at(a, 0, a.size(), 440.0), 0.3, 1e-4);
  EXPECT_NEAR(magnitude_at(a, 0, a.size(), 500.0), 0.0, 1e-4);
  EXPECT_NEAR(rms_of(a, 0, a.size()), 0.3 / std::sqrt(2.0), 1e-5);
  EXPECT_NEAR(correlation_of(a, b, 0, a.size()), -1.0, 1e-6);
  EXPECT_FLOAT_EQ(peak_of(a, 0, a.size()), 0.3f);
}

TEST(RenderOffline, WholeBlocks) {
  // Even 0 yields one 2048-sample block, and 1 yields 49152 = 24 × 2048 samples per channel.
  EXPECT_EQ(render_offline(AudioParams{}, 0).left.size(), 2048u);
  const OfflineRender one = render_offline(AudioParams{}, 1);
  EXPECT_EQ(one.left.size(), 49152u);
  EXPECT_EQ(one.right.size(), 49152u);
}

}  // namespace
}  // namespace miravel
