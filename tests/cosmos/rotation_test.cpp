// The scene rotation, the caption's strength and the paint record's values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cosmos/cosmos_draw.h"
#include "cosmos/rotation.h"
#include "settings/scenes.h"

namespace miravel {
namespace {

CosmosSettings shown(std::uint64_t current, std::uint64_t mode = cosmos::MODE_IN_ORDER, std::uint32_t kinds = 0x3FF) {
  CosmosSettings s;
  s.enabled = true;
  s.mode = mode;
  s.kinds = kinds;
  s.current = s.next = current;
  s.rng_state = 0x9E3779B97F4A7C15ull;
  s.interval_sec = 10.0f;
  s.fade = -1.0f;
  return s;
}

// Runs frames of dt and records every scene that starts fading in.
std::vector<std::uint64_t> run(CosmosSettings& s, int frames, float dt) {
  std::vector<std::uint64_t> started;
  for (int i = 0; i < frames; ++i) {
    const bool was_fading = s.fade >= 0.0f;
    advance_scene_rotation(s, dt);
    if (!was_fading && s.fade >= 0.0f) started.push_back(s.next);
  }
  return started;
}

struct RotationCase {
  std::string name;
  std::function<CosmosSettings()> start;
  int frames;
  float dt;
  std::vector<std::uint64_t> started;  // scenes faded in, in order
  std::uint64_t current_after;
};

TEST(SceneRotation, Cases) {
  // One case to a few lines, its numbers after its start: kept as laid out.
  // clang-format off
  const std::vector<RotationCase> cases = {
      {"all kinds off: the starfield crossfades in once and stays", [] { return shown(1, 0, 0); }, 2000, 0.1f,
       {0}, 0},
      {"all kinds off in random mode too", [] { return shown(1, 1, 0); }, 2000, 0.1f, {0}, 0},
      {"one kind with one scene: no change after the interval", [] { return shown(1, 0, 1u << 0); }, 500, 0.1f,
       {}, 1},
      {"in order from the black hole goes to the Sun, never the starfield",
       [] {
         auto s = shown(25);
         s.scene_time = 9.95;
         return s;
       },
       60, 0.1f, {1}, 1},
      {"in order steps through the table: planets after the Sun",
       [] {
         auto s = shown(1);
         s.scene_time = 9.95;
         return s;
       },
       60, 0.1f, {2}, 2},
      {"fixed mode with another scene starts at once, a second after a change",
       [] {
         auto s = shown(4, cosmos::MODE_FIXED);
         s.fixed = 21;
         s.scene_time = 1.0;
         return s;
       },
       1, 0.016f, {21}, 4},
      {"fixed mode on its scene never changes", [] {
         auto s = shown(21, cosmos::MODE_FIXED);
         s.fixed = 21;
         return s;
       },
       1000, 0.1f, {}, 21},
      {"unticking the shown kind changes at once to the next listed scene",
       [] { return shown(7, 0, 0x3FF & ~(1u << 1)); }, 1, 0.016f, {12}, 7},
      {"a crossfade needs at least 50 frames, even with long frame times",
       [] {
         auto s = shown(4);
         s.scene_time = 9.99;
         return s;
       },
       50, 0.1f, {5}, 4},
      {"two random scenes alternate strictly", [] { return shown(1, 1, (1u << 0) | (1u << 9)); }, 1050, 0.1f,
       {25, 1, 25, 1, 25, 1, 25, 1, 25, 1}, 25},  // the last fade still runs
  };
  // clang-format on
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.name);
    CosmosSettings s = c.start();
    EXPECT_EQ(run(s, c.frames, c.dt), c.started);
    EXPECT_EQ(s.current, c.current_after);
  }
}

TEST(SceneRotation, CrossfadeHandsOverSeedAndTime) {
  CosmosSettings s = shown(4);
  s.scene_time = 10.0;
  const std::uint64_t before = s.rng_state;
  advance_scene_rotation(s, 0.05f);
  ASSERT_EQ(s.fade, 0.0f);
  std::uint64_t expected = before;
  xorshift64_step(expected);
  EXPECT_EQ(s.rng_state, expected);
  EXPECT_EQ(s.seed_b, unit_from_state(expected) * 100.0f);
  const float seed_b = s.seed_b;
  int frames = 0;
  while (s.fade >= 0.0f && frames < 100) {
    advance_scene_rotation(s, 0.1f);
    ++frames;
  }
  EXPECT_GE(frames, 50);
  EXPECT_LE(frames, 51);
  EXPECT_EQ(s.current, 5u);
  EXPECT_EQ(s.seed_a, seed_b);
  EXPECT_EQ(s.scene_time, 5.0);  // the incoming scene's own time carries on
}

TEST(SceneRotation, RandomNeverRepeatsAndStaysInList) {
  CosmosSettings s = shown(1, cosmos::MODE_RANDOM);
  const std::vector<std::uint64_t> list = cosmos::scene_list(s);
  ASSERT_EQ(list.size(), 25u);
  for (int i = 0; i < 500; ++i) {
    const std::uint64_t before = s.rng_state;
    const std::uint64_t n = cosmos::next_scene(s);
    EXPECT_NE(n, s.current);
    EXPECT_NE(s.rng_state, before);
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 25u);
    s.current = n;
  }
}

TEST(SceneRotation, SceneListFollowsKindsAndMode) {
  CosmosSettings s = shown(1);
  s.kinds = (1u << 2) | (1u << 8);
  EXPECT_EQ(cosmos::scene_list(s), (std::vector<std::uint64_t>{4, 5, 23, 24}));
  s.mode = cosmos::MODE_FIXED;
  s.fixed = 40;
  EXPECT_EQ(cosmos::scene_list(s), (std::vector<std::uint64_t>{25}));
}

TEST(SceneCaption, StrengthOverTheScenesTime) {
  struct Case {
    double scene_time;
    float fade;
    float k;
    std::uint64_t scene;
  };
  const Case cases[] = {
      {0.5, -1.0f, 0.0f, 0},    // before 0.8 s: nothing
      {1.3, -1.0f, 0.5f, 4},    // half way in
      {5.0, -1.0f, 1.0f, 4},    // fully shown
      {9.0, -1.0f, 0.5f, 4},    // half way out
      {11.0, -1.0f, 0.0f, 0},   // gone
      {30.0, 0.5f, 0.5f, 25},   // crossfade: t = 2.5 s of the incoming scene, times the fade
      {30.0, 0.1f, 0.0f, 0},    // t = 0.5 s: not yet
      {30.0, 0.2f, 0.04f, 25},  // t = 1 s: k 0.2 × 0.2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene_time);
    SCOPED_TRACE(c.fade);
    CosmosSettings s = shown(4);
    s.next = 25;
    s.scene_time = c.scene_time;
    s.fade = c.fade;
    const SceneCaption cap = scene_caption(s);
    EXPECT_NEAR(cap.k, c.k, 1e-5f);
    EXPECT_EQ(cap.scene, c.scene);
  }
  EXPECT_EQ(scene_caption_text(1), "太陽\u3000Sun");
  EXPECT_EQ(scene_caption_text(12), "比鄰星 b\u3000Proxima Centauri b");
}

TEST(CosmosDrawRecord, LungAndFade) {
  CosmosSettings c = shown(4);
  c.next = 25;
  c.breathe_amount = 0.6f;
  c.brightness = 0.7f;
  c.scene_time = 12.5;
  BreathSettings b;
  b.pattern = 0;

  b.enabled = false;  // practice off: no breathing scale whatever `breathe` says
  CosmosDraw d = make_cosmos_draw(c, b, 3.25);
  EXPECT_EQ(d.uLung, 0.0f);
  EXPECT_EQ(d.uLungAmt, 0.0f);
  EXPECT_EQ(d.uMix, 0.0f);
  EXPECT_EQ(d.uTB, 0.0f);
  EXPECT_EQ(d.uT, 3.25f);
  EXPECT_EQ(d.uA, 4);
  EXPECT_EQ(d.uB, 25);
  EXPECT_EQ(d.uTA, 12.5f);
  EXPECT_EQ(d.uBright, 0.7f);

  b.enabled = true;
  b.running = true;
  b.elapsed = -1.0;  // the countdown: level 0
  d = make_cosmos_draw(c, b, 0.0);
  EXPECT_EQ(d.uLung, 0.0f);
  EXPECT_EQ(d.uLungAmt, 0.6f);

  b.finished = true;  // finished: holds level 0.35
  d = make_cosmos_draw(c, b, 0.0);
  EXPECT_EQ(d.uLung, 0.35f);

  c.breathe = false;  // the background does not breathe
  d = make_cosmos_draw(c, b, 0.0);
  EXPECT_EQ(d.uLung, 0.0f);
  EXPECT_EQ(d.uLungAmt, 0.0f);

  c.fade = 0.3f;
  d = make_cosmos_draw(c, b, 0.0);
  EXPECT_FLOAT_EQ(d.uTB, 1.5f);
  EXPECT_FLOAT_EQ(d.uMix, 0.3f);
  EXPECT_TRUE(cosmos_needs_b(d));
  c.fade = 0.0002f;
  EXPECT_FALSE(cosmos_needs_b(make_cosmos_draw(c, b, 0.0)));
}

TEST(CosmosDrawRecord, LungFollowsThePracticeLevel) {
  CosmosSettings c = shown(25);
  BreathSettings b;
  b.enabled = true;
  b.running = true;
  b.elapsed = 4.0;  // the end of the first inhale of the default rhythm: lungs full
  EXPECT_NEAR(make_cosmos_draw(c, b, 0.0).uLung, 1.0f, 1e-4f);
}

// The scenes worked out ahead are the ones the rotation then shows, in both
// moving modes and from the middle of a crossfade, and working them out
// leaves the rotation's random state alone.
TEST(UpcomingScenes, AreTheScenesTheRotationThenShows) {
  for (const std::uint64_t mode : {cosmos::MODE_IN_ORDER, cosmos::MODE_RANDOM}) {
    for (const float fade : {-1.0f, 0.4f}) {
      CosmosSettings s = shown(3, mode, 0x2F7);
      s.fade = fade;
      s.next = 9;
      const CosmosSettings before = s;
      const std::vector<std::uint64_t> ahead = cosmos::upcoming_scenes(s, 4);
      EXPECT_EQ(s.rng_state, before.rng_state);
      ASSERT_EQ(ahead.size(), 4u);
      std::vector<std::uint64_t> shown_after;
      for (int i = 0; i < 20000 && shown_after.size() < 4; ++i) {
        const std::uint64_t was = s.current;
        advance_scene_rotation(s, 0.05f);
        if (s.current != was) shown_after.push_back(s.current);
      }
      EXPECT_EQ(ahead, shown_after) << "mode " << mode << ", fade " << fade;
    }
  }
  // Fixed on a listed scene: nothing comes.
  EXPECT_TRUE(cosmos::upcoming_scenes(shown(7, cosmos::MODE_FIXED), 3).empty());
}

// A crossfade whose incoming scene cannot be drawn yet waits at its start,
// the current scene staying, and runs its 5 s once it can.
TEST(SceneRotation, CrossfadeWaitsForItsIncomingScene) {
  CosmosSettings s = shown(3);
  s.scene_time = 9.99;
  advance_scene_rotation(s, 0.1f, false);  // the change is decided
  ASSERT_EQ(s.fade, 0.0f);
  const std::uint64_t incoming = s.next;
  for (int i = 0; i < 100; ++i) advance_scene_rotation(s, 0.1f, false);
  EXPECT_EQ(s.fade, 0.0f);
  EXPECT_EQ(s.current, 3u);
  EXPECT_EQ(s.next, incoming);
  for (int i = 0; i < 49; ++i) advance_scene_rotation(s, 0.1f, true);
  EXPECT_EQ(s.current, 3u);
  advance_scene_rotation(s, 0.11f, true);
  EXPECT_EQ(s.current, incoming);
}

TEST(CosmosSceneSource, DefineFollowsTheVersionLine) {
  const std::string text = cosmos_scene_source("// head\n#version 330 core\n// note\nvoid main() {}\n", 17);
  EXPECT_EQ(text, "#version 330 core\n#define SCENE 17\nvoid main() {}");
}

}  // namespace
}  // namespace miravel
