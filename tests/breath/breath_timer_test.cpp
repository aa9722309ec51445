#include "breath/breath_timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "audio/audio_publish.h"
#include "audio/synth_engine.h"
#include "breath/breath_coupling.h"
#include "breath/breath_plan.h"
#include "breath/breath_practice.h"

namespace miravel {
namespace {

SharedAudioRecord snapshot(AudioShared& a) {
  std::lock_guard lock(a.shared->mutex);
  return a.shared->record;
}

BreathSettings started(std::uint64_t pattern, float minutes) {
  BreathSettings b;
  b.pattern = pattern;
  b.minutes = minutes;
  JourneyClock journey;
  journey.running = 1;
  double activity = 0.0;
  start_breath_practice({b, journey, activity}, 12.0);
  EXPECT_EQ(journey.running, 0);
  EXPECT_EQ(activity, 12.0);
  return b;
}

TEST(BreathTimer, EndsAfterTheRoundedUpCycles) {
  struct Case {
    const char* name;
    std::uint64_t pattern;
    float minutes;
    std::uint32_t cycles;
    double total;  // < 0: never ends
  };
  const Case cases[] = {
      {"4-7-8, 1 minute: 4 cycles", 2, 1.0f, 4, 76.0},
      {"4-6, 0.1 minute: one cycle", 0, 0.1f, 1, 10.0},
      {"box, 5 minutes: 19 cycles", 1, 5.0f, 19, 304.0},
      {"no limit", 0, 0.0f, 0, -1.0},
  };
  for (const Case& c : cases) {
    BreathSettings b = started(c.pattern, c.minutes);
    const BreathCyclePlan plan = breath_cycle_plan(breath_durations(b), b.minutes);
    EXPECT_EQ(plan.cycles, c.cycles) << c.name;
    AudioShared audio = AudioShared::create();
    audio.thread_started = true;  // no device in this test
    int ends = 0;
    double run = 0.0;
    for (int i = 0; i < 4000 && !b.finished; ++i) {  // up to 400 s of frames
      ends += advance_breath_timer({b, audio}, 0.1f) ? 1 : 0;
      run += 0.1;
    }
    if (c.total < 0) {
      EXPECT_FALSE(b.finished) << c.name;
      EXPECT_TRUE(b.running) << c.name;
      EXPECT_EQ(snapshot(audio).end_count, 0u) << c.name;
      continue;
    }
    EXPECT_TRUE(b.finished) << c.name;
    EXPECT_FALSE(b.running) << c.name;
    EXPECT_EQ(b.elapsed, c.total) << c.name;
    // The countdown's 3 s come first; the frame that reaches the total ends it.
    EXPECT_NEAR(run, c.total + 3.0, 0.11) << c.name;
    EXPECT_EQ(ends, 1) << c.name;
    EXPECT_EQ(snapshot(audio).end_count, 1u) << c.name;
    // Finished: nothing moves any more.
    EXPECT_FALSE(advance_breath_timer({b, audio}, 0.1f));
    EXPECT_EQ(b.elapsed, c.total);
  }
}

TEST(BreathTimer, PauseFreezesTheCountdownAndLeavingStopsTheClock) {
  BreathSettings b = started(0, 1.0f);
  AudioShared audio = AudioShared::create();
  advance_breath_timer({b, audio}, 0.1f);
  EXPECT_NEAR(b.elapsed, -2.9, 1e-6);
  b.running = false;
  for (int i = 0; i < 50; ++i) advance_breath_timer({b, audio}, 0.1f);
  EXPECT_NEAR(b.elapsed, -2.9, 1e-6);
  b.running = true;
  advance_breath_timer({b, audio}, 0.1f);
  EXPECT_NEAR(b.elapsed, -2.8, 1e-6);
  b.enabled = false;
  advance_breath_timer({b, audio}, 0.1f);
  EXPECT_NEAR(b.elapsed, -2.8, 1e-6);
}

// The bowl is the practice's own: the user's 不敲, effect volume, tail and
// effect switch neither silence it nor sound with it, also after the same
// frame's publish has written the ordinary parameters back.
TEST(BreathTimer, FinishingBowlSurvivesTheSameFramesPublish) {
  AudioParams own;
  own.end_sound = 0;     // 不敲
  own.effect_sound = 0;  // 木魚
  own.effects_on = true;
  own.effect_volume = 0.9f;
  own.tail = 3.0f;
  own.music_on = true;
  for (float volume : {0.05f, 0.6f}) {
    BreathSettings b = started(0, 0.1f);
    b.volume = volume;
    b.elapsed = 9.95;
    AudioShared audio = AudioShared::create();
    audio.thread_started = true;
    ASSERT_TRUE(advance_breath_timer({b, audio}, 0.1f));
    publish_wanted_params(audio, wanted_audio_params(own, false, breath_sound(b)));
    const SharedAudioRecord r = snapshot(audio);
    EXPECT_EQ(r.end_count, 1u);
    EXPECT_EQ(r.end_strike, (EndStrike{1, std::max(volume, 0.15f), 1.0f}));
    EXPECT_EQ(r.params.end_sound, 0u);  // what is published stays the user's
    EXPECT_FALSE(r.params.effects_on);  // the practice keeps strikes off
    EXPECT_TRUE(r.params.music_on);

    // The engine strikes exactly the bowl, at the strike's own gain and tail.
    SynthEngine e;
    std::vector<std::int16_t> block(2 * 64);
    e.render_block(r.params, r.strike_count, r.end_count, r.end_strike, block.data(), block.size());
    ASSERT_EQ(e.strikes().size(), 1u);
    EXPECT_EQ(e.strikes()[0].kind, 1u);
    EXPECT_FLOAT_EQ(e.strikes()[0].gain, std::max(volume, 0.15f) * std::max(volume, 0.15f));
    EXPECT_FLOAT_EQ(static_cast<float>(e.strikes()[0].tail), 1.0f);
  }
}

TEST(BreathTimer, JourneyEndStrikeLeavesThePublishedParameters) {
  AudioShared audio = AudioShared::create();
  audio.thread_started = true;
  AudioParams published;
  published.music_on = false;
  publish_wanted_params(audio, published);
  AudioParams own;
  own.music_on = true;
  own.end_sound = 2;
  own.effect_volume = 0.4f;
  own.tail = 2.0f;
  audio.play_end_sound(own);
  const SharedAudioRecord r = snapshot(audio);
  EXPECT_EQ(r.end_count, 1u);
  EXPECT_EQ(r.end_strike, (EndStrike{2, 0.4f, 2.0f}));
  EXPECT_FALSE(r.params.music_on);
}

}  // namespace
}  // namespace miravel
