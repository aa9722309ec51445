// What the quick-preset cards say and when one shows selected (plain logic,
// linked with the panel).
#include "panel/quick_preset_cards.h"

#include <gtest/gtest.h>

#include "tunnel/journey.h"

namespace miravel::panel {
namespace {

TEST(QuickPresetCards, Texts) {
  struct Case {
    std::size_t row;
    const char* line1;
    const char* line2;
    const char* hover;
  };
  const Case cases[] = {
      {0, "174 Hz", "棕噪音・20 分", "音高 174 Hz、節拍 δ 2 Hz、波形調制「呼吸」、環境聲「棕噪音」、全程 20 分"},
      {11, "852＋963 Hz", "θ 6 Hz・30 分", "音高 852＋963 Hz、節拍 θ 6 Hz、波形調制「關閉」、環境聲「無」、全程 30 分"},
      {9, "174 Hz", "海浪・20 分", "音高 174 Hz、節拍 δ 3 Hz、波形調制「海浪」、環境聲「海浪」、全程 20 分"},
      {2, "852 Hz", "β 18 Hz・10 分", "音高 852 Hz、節拍 β 18 Hz、波形調制「關閉」、環境聲「無」、全程 10 分"},
      {3, "396 Hz", "粉紅噪音・15 分", "音高 396 Hz、節拍 α 10 Hz、波形調制「呼吸」、環境聲「粉紅噪音」、全程 15 分"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QUICK_PRESETS[c.row].name);
    const QuickPresetCard card = quick_preset_card(QUICK_PRESETS[c.row]);
    EXPECT_EQ(card.line1, c.line1);
    EXPECT_EQ(card.line2, c.line2);
    EXPECT_EQ(card.hover, c.hover);
  }
  // Numbers in their shortest form.
  QuickPreset p = QUICK_PRESETS[0];
  // From row 0 (174 Hz, δ 2 Hz), a beat of 0.5 and 7.5 minutes check that fractions keep one
  // decimal and whole numbers keep none. Setting ambience to 0 makes line2 show the beat instead
  // of an ambience name, as row 2's "β 18 Hz・10 分" does.
  p.beat_hz = 0.5f;
  p.minutes = 7.5f;
  p.ambience = 0;
  EXPECT_EQ(quick_preset_card(p).line2, "δ 0.5 Hz・7.5 分");
}

// The values a preset leaves, then one change each.
TEST(QuickPresetCards, Matching) {
  struct Case {
    const char* change;
    // A plain function pointer is enough, because lambdas with no captures convert to it.
    void (*edit)(AudioParams&, JourneyClock&);
    bool matches;
  };
  // Worked bounds against row 0's 20 minutes (1200 s): 1200.4 s and 1199.6 s still match, but 1201
  // s does not. A beat of 2.009 still counts as 2 Hz, while 2.02 does not. A carrier of 174.01 no
  // longer matches 174. Music mode 1 still matches but modes 2 and 3 do not. Volume and effect
  // settings are not compared at all.
  const Case cases[] = {
      {"as applied", [](AudioParams&, JourneyClock&) {}, true},
      {"等時音", [](AudioParams& a, JourneyClock&) { a.music_mode = 1; }, true},
      {"純音", [](AudioParams& a, JourneyClock&) { a.music_mode = 2; }, false},
      {"檔案", [](AudioParams& a, JourneyClock&) { a.music_mode = 3; }, false},
      {"music off", [](AudioParams& a, JourneyClock&) { a.music_on = false; }, false},
      {"20 min 0.4 s", [](AudioParams&, JourneyClock& j) { j.length = 1200.4f; }, true},
      {"20 min 1 s", [](AudioParams&, JourneyClock& j) { j.length = 1201.0f; }, false},
      {"19 min 59.6 s", [](AudioParams&, JourneyClock& j) { j.length = 1199.6f; }, true},
      {"雨聲 added", [](AudioParams& a, JourneyClock&) { a.ambience |= 1u << 3; }, false},
      {"stray bit 0", [](AudioParams& a, JourneyClock&) { a.ambience |= 1u; }, false},
      {"beat 2.009", [](AudioParams& a, JourneyClock&) { a.beat_hz = 2.009f; }, true},
      {"beat 2.02", [](AudioParams& a, JourneyClock&) { a.beat_hz = 2.02f; }, false},
      {"carrier 174.01", [](AudioParams& a, JourneyClock&) { a.carrier_hz = 174.01f; }, false},
      {"second tone", [](AudioParams& a, JourneyClock&) { a.carrier2_hz = 963.0f; }, false},
      {"柔和", [](AudioParams& a, JourneyClock&) { a.modulation = 1; }, false},
      {"volumes and effects",
       [](AudioParams& a, JourneyClock&) {
         a.music_volume = 0.9f;
         a.effects_on = true;
         a.effect_sound = 2;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    AudioParams a;
    JourneyClock j;
    // Every case starts from row 0 as applied, so the edit below is the only difference.
    apply_quick_preset(a, j, 0);  // 夜深
    c.edit(a, j);
    EXPECT_EQ(preset_matches(QUICK_PRESETS[0], a, j.length), c.matches);
    // 雨聲 added to 夜深 matches no other preset either.
    std::size_t others = 0;
    // Summing the bools counts the matches. The loop starts at 1 so that row 0, checked just
    // above, is left out.
    for (std::size_t i = 1; i < QUICK_PRESETS.size(); ++i) others += preset_matches(QUICK_PRESETS[i], a, j.length);
    EXPECT_EQ(others, 0u);
  }
  // Each preset as applied matches itself and no other.
  for (std::size_t row = 0; row < QUICK_PRESETS.size(); ++row) {
    SCOPED_TRACE(QUICK_PRESETS[row].name);
    AudioParams a;
    JourneyClock j;
    apply_quick_preset(a, j, row);
    for (std::size_t i = 0; i < QUICK_PRESETS.size(); ++i) {
      // The streamed name tells which row matched wrongly or failed to match itself.
      EXPECT_EQ(preset_matches(QUICK_PRESETS[i], a, j.length), i == row) << QUICK_PRESETS[i].name;
    }
  }
}

}  // namespace
}  // namespace miravel::panel
