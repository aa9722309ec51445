#include "app/app.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace miravel {
namespace {

struct Keys final : ShortcutInput {
  std::set<ShortcutKey> down;
  bool pressed(ShortcutKey k) const override { return down.count(k) != 0; }
  bool is_fullscreen() const override { return false; }
  void request_fullscreen(bool) override {}
};

SharedAudioRecord shared(App& app) {
  std::lock_guard lock(app.audio.shared->mutex);
  return app.audio.shared->record;
}

TEST(AppFrame, JourneyEndsOnceWithTheEndStrikeAndSilence) {
  App app;
  app.audio_params.music_on = true;
  app.audio_params.ambience = 0b10;
  app.audio_params.end_sound = 2;
  app.journey.length = 5.0f;
  app.journey.running = 1;
  Keys keys;
  double now = 0.0;
  for (int i = 0; i < 40; ++i) {  // 4 s
    now += 0.1;
    run_frame_steps(app, 0.1f, now, keys);
  }
  EXPECT_TRUE(shared(app).params.music_on);
  EXPECT_EQ(shared(app).end_count, 0u);
  for (int i = 0; i < 30; ++i) {
    now += 0.1;
    run_frame_steps(app, 0.1f, now, keys);
  }
  const SharedAudioRecord r = shared(app);
  EXPECT_EQ(app.journey.elapsed, 5.0f);
  EXPECT_EQ(r.end_count, 1u);
  EXPECT_EQ(r.params.end_sound, 2u);
  EXPECT_FALSE(r.params.music_on);
  EXPECT_EQ(r.params.ambience, 0u);
  EXPECT_TRUE(app.audio.thread_started);
  // Space on the ended journey starts a new one; its end strikes again.
  keys.down = {ShortcutKey::space};
  run_frame_steps(app, 0.1f, now += 0.1, keys);
  keys.down.clear();
  EXPECT_EQ(app.journey.running, 1);
  for (int i = 0; i < 60; ++i) run_frame_steps(app, 0.1f, now += 0.1, keys);
  EXPECT_EQ(shared(app).end_count, 2u);
}

// The practice finishing after the journey's end: its own bowl (the user's
// end sound is 不敲), music on through the practice, no effect strikes; Esc
// leaves it and the ended journey silences the music again.
TEST(AppFrame, PracticeFinishesWithItsBowlAfterTheJourneysEnd) {
  App app;
  app.audio_params.music_on = true;
  app.audio_params.effects_on = true;
  app.audio_params.end_sound = 0;
  app.journey.length = 5.0f;
  app.journey.elapsed = 5.0f;
  app.breath.enabled = app.breath.running = true;
  app.breath.minutes = 1.0f;
  app.breath.volume = 0.1f;
  app.breath.elapsed = 59.85;
  Keys keys;
  run_frame_steps(app, 0.1f, 1.0, keys);
  EXPECT_FALSE(app.breath.finished);
  run_frame_steps(app, 0.1f, 1.1, keys);
  EXPECT_TRUE(app.breath.finished);
  SharedAudioRecord r = shared(app);
  EXPECT_EQ(r.end_count, 1u);  // the journey's 不敲 strikes nothing
  EXPECT_EQ(r.end_strike, (EndStrike{1, 0.15f, 1.0f}));
  EXPECT_TRUE(r.params.music_on);
  EXPECT_FALSE(r.params.effects_on);
  EXPECT_FALSE(r.params.breath_on);
  keys.down = {ShortcutKey::esc};
  run_frame_steps(app, 0.1f, 1.2, keys);
  keys.down.clear();
  run_frame_steps(app, 0.1f, 1.3, keys);
  EXPECT_FALSE(app.breath.enabled);
  r = shared(app);
  EXPECT_FALSE(r.params.music_on);
  EXPECT_EQ(r.end_count, 1u);
}

TEST(AppFrame, TravelAndNewChannel) {
  App app;
  app.flow_speed = 2.0f;
  app.warp_speed = 1.5f;
  app.channel_number = 999999999;
  app.travel = {20.0, 30.0};
  Keys keys;
  keys.down = {ShortcutKey::r, ShortcutKey::up};
  run_frame_steps(app, 0.1f, 1.0, keys);
  EXPECT_LE(app.channel_number, 999999u);
  const ChannelLook want = ChannelLook::from_channel(app.channel_number);
  EXPECT_EQ(app.channel_look.seed, want.seed);
  EXPECT_FLOAT_EQ(app.flow_speed, 2.1f);
  // The travel of this frame used the flow before the key: 2 · 0.1.
  EXPECT_NEAR(app.travel.tunnel_time, 20.2, 1e-6);
  EXPECT_NEAR(app.travel.warp_distance, 30.3, 1e-6);
  EXPECT_EQ(app.journey.elapsed, 0.0f);  // travel does not need a running journey
}

}  // namespace
}  // namespace miravel
