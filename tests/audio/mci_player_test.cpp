#include "audio/mci_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/recording_mci.h"

namespace miravel {
namespace {

using testing_support::RecordingMci;

// One frame of the player: the path, volume and looping it is given, and the
// commands it must send for them (joined by "|").
struct Frame {
  const char* path;
  float volume;
  bool looping;
  const char* sent;
};

void run_frames(MciPlayer& p, RecordingMci& mci, std::initializer_list<Frame> frames) {
  int n = 0;
  for (const Frame& f : frames) {
    p.sync(mci, f.path, f.volume, f.looping);
    EXPECT_EQ(mci.take(), f.sent) << "frame " << n;
    ++n;
  }
}

TEST(MciPlayer, StartsWithNothingOpen) {
  const MciPlayer p("mvbgm");
  EXPECT_EQ(p.alias, "mvbgm");
  EXPECT_EQ(p.path, "");
  EXPECT_EQ(p.last_volume, -1);
  EXPECT_EQ(p.opened, 0);
  EXPECT_EQ(p.playing, 0);
  EXPECT_FALSE(p.failed());
}

TEST(MciPlayer, CommandSequences) {
  RecordingMci mci;
  MciPlayer p("mvbgm");
  run_frames(p, mci,
             {
                 {"", 0.5f, true, ""},
                 // Off to on: open, volume, loop.
                 {"/m/a b.mp3", 0.3f, true,
                  "open \"/m/a b.mp3\" type mpegvideo alias mvbgm|setaudio mvbgm volume to 300|play mvbgm repeat"},
                 // The same again sends nothing; a new volume sends only the volume.
                 {"/m/a b.mp3", 0.3f, true, ""},
                 {"/m/a b.mp3", 0.7f, true, "setaudio mvbgm volume to 700"},
                 {"/m/a b.mp3", 1.7f, true, "setaudio mvbgm volume to 1000"},
                 {"/m/a b.mp3", 1.0f, true, ""},
                 {"/m/a b.mp3", -0.2f, true, "setaudio mvbgm volume to 0"},
                 {"/m/a b.mp3", 0.25f, true, "setaudio mvbgm volume to 250"},
                 {"/m/a b.mp3", std::numeric_limits<float>::quiet_NaN(), true, "setaudio mvbgm volume to 0"},
                 // On to off: exactly one close; off stays quiet.
                 {"", 0.25f, true, "close mvbgm"},
                 {"", 0.25f, true, ""},
                 // On again: the volume is sent again (it was forgotten) and the loop too.
                 {"/m/a b.mp3", 0.25f, true,
                  "open \"/m/a b.mp3\" type mpegvideo alias mvbgm|setaudio mvbgm volume to 250|play mvbgm repeat"},
                 // Another file: close, then open the new one.
                 {"/m/c.ogg", 0.25f, true,
                  "close mvbgm|open \"/m/c.ogg\" type mpegvideo alias mvbgm|setaudio mvbgm volume to 250|"
                  "play mvbgm repeat"},
             });
  EXPECT_EQ(p.path, "/m/c.ogg");
  EXPECT_EQ(p.last_volume, 250);
  EXPECT_EQ(p.opened, 1);
  EXPECT_EQ(p.playing, 1);
}

TEST(MciPlayer, VolumesAreSingleProductsTruncated) {
  // 0.7f × 1000 is 700 in single precision (699.99998... in double).
  struct Case {
    float volume;
    std::int32_t sent;
  };
  for (const Case c :
       {Case{0.3f, 300}, Case{0.7f, 700}, Case{1.7f, 1000}, Case{-0.2f, 0}, Case{0.0009f, 0}, Case{0.5555f, 555},
        Case{std::numeric_limits<float>::infinity(), 1000}, Case{-std::numeric_limits<float>::infinity(), 0},
        Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
    EXPECT_EQ(mci_volume(c.volume), c.sent) << c.volume;
  }
}

TEST(MciPlayer, AFailedOpenSendsNothingMoreUntilThePathChanges) {
  RecordingMci mci;
  mci.open_result = 275;
  MciPlayer p("mvfx");
  run_frames(p, mci,
             {
                 {"/gone.wav", 0.5f, false, "open \"/gone.wav\" type mpegvideo alias mvfx"},
                 {"/gone.wav", 0.9f, true, ""},
             });
  EXPECT_TRUE(p.failed());
  p.play_once(mci);
  EXPECT_EQ(mci.take(), "");
  // Switching it off sends no close (nothing is open); a new file is tried.
  mci.open_result = 0;
  run_frames(p, mci,
             {
                 {"", 0.9f, false, ""},
                 {"/ok.wav", 0.9f, false, "open \"/ok.wav\" type mpegvideo alias mvfx|setaudio mvfx volume to 900"},
             });
  EXPECT_FALSE(p.failed());
  p.play_once(mci);
  EXPECT_EQ(mci.take(), "play mvfx from 0");
}

TEST(MciPlayer, UnsendablePathsCountAsFailedWithoutAnyCommand) {
  for (const char* path :
       {"/m/say \"hi\".mp3", "/m/a.mp3\" type waveaudio alias x", "/m/a\r\nb.mp3", "/m/a\nb.mp3", "/m/a\rb.mp3"}) {
    RecordingMci mci;
    MciPlayer p("mvbgm");
    p.sync(mci, path, 0.5f, true);
    p.sync(mci, path, 0.6f, true);
    p.play_once(mci);
    EXPECT_EQ(mci.take(), "") << path;
    EXPECT_TRUE(p.failed()) << path;
    // Leaving such a path sends no close either.
    p.sync(mci, "", 0.6f, true);
    EXPECT_EQ(mci.take(), "") << path;
  }
}

TEST(MciPlayer, WithoutLoopingNoPlayIsSent) {
  RecordingMci mci;
  MciPlayer p("mvfx");
  run_frames(p, mci,
             {
                 {"/fx.wav", 0.5f, false, "open \"/fx.wav\" type mpegvideo alias mvfx|setaudio mvfx volume to 500"},
                 {"/fx.wav", 0.5f, false, ""},
             });
  EXPECT_EQ(p.playing, 0);
  p.play_once(mci);
  p.play_once(mci);
  EXPECT_EQ(mci.take(), "play mvfx from 0|play mvfx from 0");
}

}  // namespace
}  // namespace miravel
