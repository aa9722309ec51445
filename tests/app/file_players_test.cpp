#include "app/file_players.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/recording_mci.h"

namespace miravel {
namespace {

using testing_support::RecordingMci;

struct Players {
  RecordingMci mci;
  MciPlayer music{"mvbgm"};
  MciPlayer effect{"mvfx"};
  double next = 0.0;
  void frame(const AudioParams& p, double now) { drive_file_players({mci, music, effect, next}, p, now); }
};

AudioParams music_from_file() {
  AudioParams p;
  p.music_on = true;
  p.music_mode = 3;
  p.music_file = "/m/song.flac";
  p.music_volume = 0.5f;
  return p;
}

TEST(FilePlayers, MusicFollowsTheWantedSwitchAndMode) {
  Players f;
  AudioParams p = music_from_file();
  f.frame(p, 0.0);
  EXPECT_EQ(f.mci.take(),
            "open \"/m/song.flac\" type mpegvideo alias mvbgm|setaudio mvbgm volume to 500|play mvbgm repeat");
  f.frame(p, 0.1);
  EXPECT_EQ(f.mci.take(), "");
  // The journey's end switches the wanted music off: the file closes.
  p.music_on = false;
  f.frame(p, 0.2);
  EXPECT_EQ(f.mci.take(), "close mvbgm");
  // A tone mode plays no file.
  p.music_on = true;
  p.music_mode = 2;
  f.frame(p, 0.3);
  EXPECT_EQ(f.mci.take(), "");
  // Nothing is ever sent to the effect player while its sound is not 檔案.
  p.effect_file = "/fx.wav";
  p.effects_on = true;
  f.frame(p, 0.4);
  EXPECT_EQ(f.mci.take(), "");
}

TEST(FilePlayers, EffectFileOpensWhileStrikesAreOff) {
  Players f;
  AudioParams p;
  p.effect_sound = 3;
  p.effect_file = "/fx.wav";
  p.effect_volume = 0.8f;
  p.effects_on = false;
  f.frame(p, 0.0);
  EXPECT_EQ(f.mci.take(), "open \"/fx.wav\" type mpegvideo alias mvfx|setaudio mvfx volume to 800");
  for (double t = 0.1; t < 3.0; t += 0.1) f.frame(p, t);
  EXPECT_EQ(f.mci.take(), "");  // open, never struck, never looped
  EXPECT_EQ(f.effect.opened, 1);
}

TEST(FilePlayers, StrikeTimer) {
  Players f;
  AudioParams p;
  p.effect_sound = 3;
  p.effect_file = "/fx.wav";
  p.effects_on = true;
  p.effect_interval = 1.0f;
  // The first strike comes in the frame in which the file becomes active.
  f.frame(p, 5.0);
  EXPECT_EQ(f.mci.take(), "open \"/fx.wav\" type mpegvideo alias mvfx|setaudio mvfx volume to 500|play mvfx from 0");
  EXPECT_DOUBLE_EQ(f.next, 6.0);
  f.frame(p, 5.99);
  EXPECT_EQ(f.mci.take(), "");
  f.frame(p, 6.0);
  EXPECT_EQ(f.mci.take(), "play mvfx from 0");
  // Off, then on again: a strike at once.
  p.effects_on = false;
  f.frame(p, 6.3);
  EXPECT_EQ(f.mci.take(), "");
  EXPECT_DOUBLE_EQ(f.next, 6.3);
  p.effects_on = true;
  f.frame(p, 6.4);
  EXPECT_EQ(f.mci.take(), "play mvfx from 0");
  // Intervals below 0.5 s (and NaN) strike every 0.5 s.
  for (const float interval : {0.2f, std::numeric_limits<float>::quiet_NaN()}) {
    p.effect_interval = interval;
    f.next = 0.0;
    f.frame(p, 10.0);
    EXPECT_EQ(f.mci.take(), "play mvfx from 0");
    EXPECT_DOUBLE_EQ(f.next, 10.5) << interval;
  }
}

TEST(FilePlayers, StrikesOfAFileThatFailedToOpenSendNothing) {
  Players f;
  f.mci.open_result = 275;
  AudioParams p;
  p.effect_sound = 3;
  p.effect_file = "/broken.mp3";
  p.effects_on = true;
  f.frame(p, 0.0);
  EXPECT_EQ(f.mci.take(), "open \"/broken.mp3\" type mpegvideo alias mvfx");
  for (double t = 0.5; t < 5.0; t += 0.5) f.frame(p, t);
  EXPECT_EQ(f.mci.take(), "");
  EXPECT_TRUE(f.effect.failed());
}

}  // namespace
}  // namespace miravel
