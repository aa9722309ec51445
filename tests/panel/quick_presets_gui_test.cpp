// The quick presets are plain logic; they are linked with the panel, so their
// tests live with the panel's.
#include "panel/quick_presets.h"

#include <gtest/gtest.h>

namespace miravel {
namespace {

TEST(QuickPresets, TheTwelveRows) {
  struct Row {
    const char* name;
    std::uint64_t modulation, ambience;
    float carrier, carrier2, beat, minutes;
  };
  const Row want[12] = {
      {"夜深", 2, 2, 174, 0, 2, 20},  {"靜坐", 1, 0, 528, 0, 6, 15},  {"凝神", 0, 0, 852, 0, 18, 10},
      {"放鬆", 2, 1, 396, 0, 10, 15}, {"晨起", 1, 0, 741, 0, 14, 10}, {"靈感", 3, 0, 528, 0, 10, 20},
      {"釋放", 2, 0, 417, 0, 6, 15},  {"午憩", 1, 3, 396, 0, 5, 20},  {"讀書", 0, 1, 639, 0, 10, 25},
      {"海潮", 3, 4, 174, 0, 3, 20},  {"天門", 1, 0, 963, 0, 6, 15},  {"澄心境", 0, 0, 852, 963, 6, 30},
  };
  ASSERT_EQ(QUICK_PRESETS.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const QuickPreset& p = QUICK_PRESETS[i];
    EXPECT_EQ(p.name, want[i].name);
    EXPECT_EQ(p.modulation, want[i].modulation);
    EXPECT_EQ(p.ambience, want[i].ambience);
    EXPECT_EQ(p.carrier_hz, want[i].carrier);
    EXPECT_EQ(p.carrier2_hz, want[i].carrier2);
    EXPECT_EQ(p.beat_hz, want[i].beat);
    EXPECT_EQ(p.minutes, want[i].minutes);
  }
}

TEST(QuickPresets, ApplySetsTheSoundAndLengthOnly) {
  // 夜深 from each music mode: 等時音 stays, every other mode becomes 雙耳節拍.
  const std::uint64_t kept[4] = {0, 1, 0, 0};
  for (std::uint64_t mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    AudioParams a;
    a.music_mode = mode;
    a.ambience = 0b1000'0110;
    a.music_volume = 0.9f;
    a.effects_on = true;
    a.effect_sound = 2;
    JourneyClock j;
    j.length = 86400.0f;
    j.elapsed = 12.0f;
    j.running = 1;
    AudioParams expected = a;
    expected.music_on = true;
    expected.music_mode = kept[mode];
    expected.carrier_hz = 174.0f;
    expected.carrier2_hz = 0.0f;
    expected.beat_hz = 2.0f;
    expected.modulation = 2;
    expected.ambience = 1u << 2;  // 棕噪音 alone
    apply_quick_preset(a, j, 0);
    EXPECT_EQ(a, expected);
    EXPECT_EQ(j.length, 1200.0f);
    EXPECT_EQ(j.elapsed, 12.0f);
    EXPECT_EQ(j.running, 1);
  }
  // A row without ambience clears it; the last row has the second tone and
  // a length beyond no limit; a row past the table changes nothing.
  AudioParams a;
  a.ambience = 0b110;
  JourneyClock j;
  apply_quick_preset(a, j, 11);
  EXPECT_EQ(a.ambience, 0u);
  EXPECT_EQ(a.carrier2_hz, 963.0f);
  EXPECT_EQ(j.length, 1800.0f);
  const AudioParams before = a;
  apply_quick_preset(a, j, 12);
  EXPECT_EQ(a, before);
  EXPECT_EQ(j.length, 1800.0f);
}

}  // namespace
}  // namespace miravel
