// The frame's sound analysis: what the ring holds reaches the analyser every
// frame.
#include "app/app.h"

#include <gtest/gtest.h>

#include "support/no_keys.h"

namespace miravel {
namespace {

using testing::NoKeys;

TEST(AppSoundAnalysis, EveryFrameAnalysesTheRing) {
  App app;  // nothing selected to sound: the output thread stays off
  NoKeys keys;
  run_frame_steps(app, 1.0f / 30, 0.0, keys);
  EXPECT_EQ(app.sound_analyser.scaled_window.size(), 2048u);  // analysed, also in silence
  EXPECT_EQ(app.sound_analyser.level, 0.0f);

  AudioParams tone;
  tone.music_on = true;
  tone.carrier_hz = 1000.0f;
  tone.carrier2_hz = 0.0f;
  tone.beat_hz = 0.5f;
  app.audio.scope->prerender(tone, 1.5f);
  app.ring_wave.pulse = true;
  app.ring_wave.shape = 1;
  double now = 0.0;
  for (int i = 0; i < 30; ++i) run_frame_steps(app, 1.0f / 30, now += 1.0 / 30, keys);
  EXPECT_FALSE(app.audio.thread_started);
  const WaveAnalyser& a = app.sound_analyser;
  EXPECT_GT(a.level, 0.5f);
  EXPECT_GT(a.block[36], 0.9f);  // the band holding 1 kHz
  EXPECT_EQ(a.block[BLOCK_SHAPE], 1.0f);
  EXPECT_EQ(a.block[BLOCK_PULSE], a.level);
  EXPECT_GT(a.history[29], 0.0f);
}

}  // namespace
}  // namespace miravel
