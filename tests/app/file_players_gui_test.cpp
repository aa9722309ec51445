/*
 * Checks that App frame steps drive both file players through the recording MCI. The first frame
 * opens the looping music and the effect file and strikes the effect. Strikes follow once per
 * interval. When the journey ends the music closes, while the effect file stays open.
 */
#include <gtest/gtest.h>

#include "app/app.h"
#include "support/recording_mci.h"

namespace miravel {
namespace {

// Reports no key and no fullscreen, so no shortcut acts during the frames.
struct NoKeys final : ShortcutInput {
  bool pressed(ShortcutKey) const override { return false; }
  bool is_fullscreen() const override { return false; }
  void request_fullscreen(bool) override {}
};

TEST(AppFilePlayers, FrameDrivesBothPlayersAndTheEndClosesTheMusic) {
  testing_support::RecordingMci mci;
  App app(mci);
  EXPECT_EQ(app.music_player.alias, "mvbgm");
  EXPECT_EQ(app.effect_player.alias, "mvfx");
  app.audio_params.music_on = true;
  app.audio_params.music_mode = 3;
  app.audio_params.music_file = "/m/song.mp3";
  app.audio_params.music_volume = 1.0f;
  app.audio_params.effects_on = true;
  app.audio_params.effect_sound = 3;
  app.audio_params.effect_file = "/m/click.wav";
  app.audio_params.effect_interval = 1.0f;
  app.audio_params.end_sound = 0;
  app.journey.length = 5.0f;
  app.journey.running = 1;
  NoKeys keys;
  double now = 0.0;
  run_frame_steps(app, 0.1f, now, keys);
  EXPECT_EQ(mci.take(),
            "open \"/m/song.mp3\" type mpegvideo alias mvbgm|setaudio mvbgm volume to 1000|play mvbgm repeat|"
            "open \"/m/click.wav\" type mpegvideo alias mvfx|setaudio mvfx volume to 500|play mvfx from 0");
  int strikes = 0;
  // Stops below 4.85 s so the count ends before the 5 s journey is over. Clearing mci.sent each
  // frame keeps the first frame's strike out of the count.
  while (now < 4.85) {
    now += 0.1;
    run_frame_steps(app, 0.1f, now, keys);
    for (const std::string& c : mci.sent) strikes += c == "play mvfx from 0";
    mci.sent.clear();
  }
  EXPECT_EQ(strikes, 4);  // at 1, 2, 3 and 4 s
  // The journey ends: the music closes in that frame and the strikes stop.
  for (int i = 0; i < 20; ++i) {
    now += 0.1;
    run_frame_steps(app, 0.1f, now, keys);
  }
  EXPECT_TRUE(app.journey.end.has_value());
  EXPECT_EQ(mci.take(), "close mvbgm");
  EXPECT_EQ(app.effect_player.opened, 1);  // the effect file stays ready
}

}  // namespace
}  // namespace miravel
