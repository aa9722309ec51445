// The sound, breathing and cosmos tabs' rules (plain logic, linked with the
// panel): what shows selected, what a click changes, the texts they build.
#include "panel/tab_rules.h"

#include <gtest/gtest.h>

#include "audio/audio_publish.h"
#include "cosmos/rotation.h"
#include "settings/breath_phase.h"
#include "settings/scenes.h"

namespace miravel::panel {
namespace {

TEST(SoundTabRules, BandSelection) {
  struct Case {
    float beat;
    std::uint64_t mode;
    std::optional<std::size_t> band;
  };
  const Case cases[] = {
      {3.99f, 0, 0},           {4.0f, 0, 1},  {12.99f, 1, 2},
      {13.0f, 0, 3},           {40.0f, 1, 3}, {6.0f, 2, std::nullopt},  // 純音: 無 is the selected one
      {6.0f, 3, std::nullopt},                                          // 檔案
  };
  for (const Case& c : cases) {
    AudioParams a;
    a.beat_hz = c.beat;
    a.music_mode = c.mode;
    EXPECT_EQ(selected_beat_band(a), c.band) << c.beat << " in mode " << c.mode;
  }
}

TEST(SoundTabRules, Clicks) {
  // A tone card: that tone alone, music on; its card is then the selected one.
  AudioParams a;
  a.carrier2_hz = 963.0f;
  EXPECT_FALSE(carrier_card_selected(a, 852.0f));  // 852 + 963 is not the 852 card
  pick_carrier(a, 852.0f);
  EXPECT_EQ(a.carrier_hz, 852.0f);
  EXPECT_EQ(a.carrier2_hz, 0.0f);
  EXPECT_TRUE(a.music_on);
  std::size_t selected = 0;
  for (float hz : CARRIER_CHOICES) selected += carrier_card_selected(a, hz);
  EXPECT_EQ(selected, 1u);
  EXPECT_TRUE(carrier_card_selected(a, 852.0f));

  // θ from 純音 gives 雙耳節拍; from 等時音 it keeps 等時音.
  a.music_mode = MUSIC_MODE_PURE;
  pick_beat_band(a, 1);
  EXPECT_EQ(a.beat_hz, 6.0f);
  EXPECT_EQ(a.music_mode, 0u);
  a.music_mode = 1;
  pick_beat_band(a, 0);
  EXPECT_EQ(a.beat_hz, 2.0f);
  EXPECT_EQ(a.music_mode, 1u);
  EXPECT_EQ(selected_beat_band(a), 0u);

  EXPECT_EQ(beat_band_hover(BEAT_BANDS[0]), "德爾塔頻段 0.5～4 Hz，按一下設成 2 Hz");
  EXPECT_EQ(carrier_card_hover(528.0f), "音高改成 528 Hz（第二個音高清成 0）");
}

TEST(BreathTabRules, LengthSummaryAndButtons) {
  struct Case {
    std::uint64_t pattern;
    float minutes;
    const char* summary;
  };
  const Case cases[] = {
      {0, 5.0f, "一次 10 秒，約 30 次呼吸"}, {4, 15.0f, "一次 11 秒，約 82 次呼吸"},  // ceil(900 / 11)
      {4, 0.0f, "一次 11 秒，自己按結束"},   {1, 7.0f, "一次 16 秒，約 27 次呼吸"},   // ceil(420 / 16)
      {5, 2.0f, "一次 12 秒，約 10 次呼吸"},                                          // the custom 4, 2, 6, 0
  };
  for (const Case& c : cases) {
    BreathSettings b;
    b.pattern = c.pattern;
    b.minutes = c.minutes;
    EXPECT_EQ(breath_length_summary(b), c.summary) << c.pattern << " " << c.minutes;
  }
  // Custom phases below a second in all: a cycle of at least 1 second, one
  // decimal in the text; negative lengths count as 0.
  BreathSettings b;
  b.pattern = BREATH_PATTERN_CUSTOM;
  b.custom = {0.25f, -3.0f, 0.25f, 0.0f};
  b.minutes = 0.01f;
  EXPECT_EQ(breath_length_summary(b), "一次 1 秒，約 1 次呼吸");
  b.custom = {4.5f, 0.0f, 6.2f, 0.0f};
  b.minutes = 0.0f;
  EXPECT_EQ(breath_length_summary(b), "一次 10.7 秒，自己按結束");

  // 7 minutes, as a settings file may hold, matches no button.
  for (float choice : BREATH_LENGTH_CHOICES) EXPECT_FALSE(breath_length_selected(7.0f, choice)) << choice;
  EXPECT_TRUE(breath_length_selected(10.005f, 10.0f));
  EXPECT_TRUE(breath_length_selected(0.0f, 0.0f));
  EXPECT_EQ(breath_length_button_text(2.0f), "2 分");
  EXPECT_EQ(breath_length_button_text(0.0f), "不限");
}

TEST(CosmosTabRules, KindHoverTextsAndSceneEntries) {
  const std::array<const char*, 10> expected{
      "太陽",
      "水星、金星、火星、木星、土星、天王星、海王星、冥王星",
      "地球、月球",
      "比鄰星 b、TRAPPIST-1e、克卜勒-452b、HD 189733 b、巨蟹座 55 e、飛馬座 51 b",
      "小行星帶、流星雨",
      "銀河",
      "星雲",
      "仙女座星系",
      "星系團、深空",
      "黑洞",
  };
  const std::array<std::string, 10>& texts = cosmos_kind_hover_texts();
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(texts[i], expected[i]) << COSMOS_KINDS[i].name;
  EXPECT_EQ(&texts, &cosmos_kind_hover_texts());  // built once

  const std::array<std::string, 26>& entries = cosmos_scene_entries();
  EXPECT_EQ(entries[0], "星空\u3000Starfield");  // offered, though no card selects it
  EXPECT_EQ(entries[16], "巨蟹座 55 e\u300055 Cancri e");
}

TEST(CosmosTabRules, NextSceneButton) {
  // A running crossfade: nothing changes.
  CosmosSettings s;
  s.current = 3;
  s.next = 4;
  s.fade = 0.2f;
  s.rng_state = 99;
  const CosmosSettings before = s;
  EXPECT_FALSE(press_next_scene(s));
  EXPECT_EQ(s.next, before.next);
  EXPECT_EQ(s.fade, before.fade);
  EXPECT_EQ(s.rng_state, before.rng_state);

  // In order: the next listed scene, a new seed, the fade started, the
  // scene time untouched; a second press during the fade does nothing.
  s = CosmosSettings{};
  s.current = 3;
  s.scene_time = 2.0;
  s.rng_state = 99;
  EXPECT_TRUE(press_next_scene(s));
  EXPECT_EQ(s.next, 4u);
  EXPECT_EQ(s.fade, 0.0f);
  EXPECT_EQ(s.scene_time, 2.0);
  EXPECT_NE(s.rng_state, 99u);
  const float seed = s.seed_b;
  EXPECT_FALSE(press_next_scene(s));
  EXPECT_EQ(s.seed_b, seed);

  // A one-scene list: the scene fades into itself with a new seed.
  s = CosmosSettings{};
  s.kinds = 1u << 0;  // 太陽 only
  s.current = s.next = 1;
  s.seed_a = s.seed_b = 12.0f;
  EXPECT_TRUE(press_next_scene(s));
  EXPECT_EQ(s.next, 1u);
  EXPECT_EQ(s.fade, 0.0f);
  EXPECT_NE(s.seed_b, 12.0f);
}

TEST(CosmosTabRules, NowLineFollowsTheSecondHalfOfACrossfade) {
  CosmosSettings s;
  s.current = 1;
  s.next = 8;
  for (const auto& [fade, text] : {std::pair{-1.0f, "現在：太陽"}, std::pair{0.0f, "現在：太陽"},
                                   std::pair{0.49f, "現在：太陽"}, std::pair{0.5f, "現在：土星"}}) {
    s.fade = fade;
    EXPECT_EQ(cosmos_now_text(s), text) << fade;
  }
}

// The start row says music and ambience go on: a practice started after the
// journey's end keeps them, its effect strikes stay off.
TEST(BreathTabRules, PracticeAfterTheEndKeepsMusicAndAmbience) {
  AudioParams own;
  own.music_on = true;
  own.effects_on = true;
  own.ambience = 1u << 3;
  BreathSound practice;
  practice.practice_on = true;
  const AudioParams w = wanted_audio_params(own, true, practice);
  EXPECT_TRUE(w.music_on);
  EXPECT_EQ(w.ambience, 1u << 3);
  EXPECT_FALSE(w.effects_on);
}

}  // namespace
}  // namespace miravel::panel
