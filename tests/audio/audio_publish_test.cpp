/*
 * Checks wanted_audio_params, which derives the parameters to publish from the user's own
 * settings, whether the journey has ended, and the breathing practice. It also checks
 * publish_wanted_params, which returns true only when it rewrote the shared record's parameters.
 * snapshot copies the record while holding its mutex.
 */
#include "audio/audio_publish.h"

#include <gtest/gtest.h>

namespace miravel {
namespace {

SharedAudioRecord snapshot(AudioShared& a) {
  std::lock_guard lock(a.shared->mutex);
  return a.shared->record;
}

TEST(PublishAudio, RewritesOnlyOnChangeAndKeepsCounters) {
  AudioShared audio = AudioShared::create();
  AudioParams own;  // nothing sounds: the thread must not start
  const AudioParams w = wanted_audio_params(own, false, BreathSound{});
  EXPECT_FALSE(publish_wanted_params(audio, w));  // identical to the fresh record
  {
    std::lock_guard lock(audio.shared->mutex);
    audio.shared->record.end_count = 7;
  }
  own.music_volume = 0.31f;
  EXPECT_TRUE(publish_wanted_params(audio, wanted_audio_params(own, false, BreathSound{})));
  EXPECT_FALSE(publish_wanted_params(audio, wanted_audio_params(own, false, BreathSound{})));
  const SharedAudioRecord r = snapshot(audio);
  EXPECT_EQ(r.params.music_volume, 0.31f);
  // The end_count set by hand survives the rewrite: publishing replaces the parameters only.
  EXPECT_EQ(r.end_count, 7u);
  // Publishing alone does not start the audio thread.
  EXPECT_FALSE(audio.thread_started);
  own.music_file = "a.mp3";  // texts compare by their bytes
  EXPECT_TRUE(publish_wanted_params(audio, wanted_audio_params(own, false, BreathSound{})));
}

TEST(PublishAudio, EndAndPracticeSilenceTheRightFields) {
  AudioParams own;
  own.music_on = true;
  own.effects_on = true;
  own.ambience = 0b110;
  AudioParams w = wanted_audio_params(own, true, BreathSound{});
  // An ended journey silences music, effects and ambience.
  EXPECT_FALSE(w.music_on);
  EXPECT_FALSE(w.effects_on);
  EXPECT_EQ(w.ambience, 0u);

  BreathSound b;
  b.practice_on = true;
  b.breathing = false;  // countdown
  b.elapsed = -2.0;
  b.pattern = {4, 4, 4, 4};
  b.guide = 2;
  b.chime = false;
  b.volume = 0.8f;
  w = wanted_audio_params(own, false, b);
  // During the practice's countdown, music and ambience keep playing while effects stop. breath_on
  // stays false, and the negative elapsed is published as 0.
  EXPECT_TRUE(w.music_on);
  EXPECT_FALSE(w.effects_on);
  EXPECT_EQ(w.ambience, 0b110u);
  EXPECT_FALSE(w.breath_on);
  EXPECT_EQ(w.breath_elapsed, 0.0);
  EXPECT_EQ(w.breath_pattern, (std::array<float, 4>{4, 4, 4, 4}));
  EXPECT_EQ(w.breath_guide, 2u);
  EXPECT_FALSE(w.chime);
  EXPECT_EQ(w.breath_volume, 0.8f);
}

TEST(PublishAudio, PracticeKeepsMusicAndAmbienceAfterTheJourneyEnded) {
  AudioParams own;
  own.music_on = true;
  own.effects_on = true;
  own.ambience = 0b110;
  BreathSound b;
  for (bool breathing : {false, true}) {  // countdown or pause, and breathing
    b.practice_on = true;
    b.breathing = breathing;
    const AudioParams w = wanted_audio_params(own, true, b);
    EXPECT_TRUE(w.music_on) << breathing;
    EXPECT_EQ(w.ambience, 0b110u) << breathing;
    EXPECT_FALSE(w.effects_on) << breathing;
    // breath_on follows breathing, and the ended journey no longer silences music and ambience
    // while the practice is on.
    EXPECT_EQ(w.breath_on, breathing);
  }
  // Leaving the practice after the journey's end silences them again.
  b.practice_on = false;
  b.breathing = false;
  const AudioParams w = wanted_audio_params(own, true, b);
  EXPECT_FALSE(w.music_on);
  EXPECT_EQ(w.ambience, 0u);
}

}  // namespace
}  // namespace miravel
