#include "tunnel/journey.h"

#include <gtest/gtest.h>

namespace miravel {
namespace {

TEST(JourneyClock, RunsToItsLengthAndEndsOnce) {
  JourneyClock c;
  c.length = 5.0f;
  c.running = 1;
  EXPECT_EQ(journey_state(c), JourneyState::running);
  int ends = 0;
  double now = 0.0;
  for (int i = 0; i < 60; ++i) {  // 6 s of 0.1 s frames
    now += 0.1;
    if (step_journey_clock(c, 0.1f, now)) ++ends;
  }
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(c.elapsed, 5.0f);
  EXPECT_EQ(c.running, 0);
  ASSERT_TRUE(c.end.has_value());
  EXPECT_LT(*c.end, 5.25);
  EXPECT_EQ(journey_state(c), JourneyState::ended);
  EXPECT_EQ(journey_progress(c), 1.0f);
}

TEST(JourneyClock, StatesAndEndClearing) {
  JourneyClock c;
  c.length = 10.0f;
  EXPECT_EQ(journey_state(c), JourneyState::not_started);
  EXPECT_FALSE(step_journey_clock(c, 0.1f, 1.0));  // not running: nothing moves
  EXPECT_EQ(c.elapsed, 0.0f);
  c.elapsed = 4.0f;
  EXPECT_EQ(journey_state(c), JourneyState::paused);
  EXPECT_FLOAT_EQ(journey_progress(c), 0.4f);
  // A length set below the elapsed time ends a paused journey in the next frame.
  c.length = 3.0f;
  EXPECT_TRUE(step_journey_clock(c, 0.1f, 2.0));
  EXPECT_EQ(c.elapsed, 4.0f);
  EXPECT_EQ(journey_progress(c), 1.0f);
  EXPECT_FALSE(step_journey_clock(c, 0.1f, 2.1));
  EXPECT_EQ(*c.end, 2.0);
  // Back to the start: the end is forgotten, and a later end strikes again.
  c.elapsed = 0.0f;
  EXPECT_FALSE(step_journey_clock(c, 0.1f, 2.2));
  EXPECT_FALSE(c.end.has_value());
  c.elapsed = 3.0f;
  EXPECT_TRUE(step_journey_clock(c, 0.1f, 2.3));
}

TEST(JourneyClock, EndFadeAndFrameStep) {
  EXPECT_EQ(end_fade(std::nullopt, 100.0), 1.0f);
  EXPECT_EQ(end_fade(10.0, 10.0), 1.0f);
  EXPECT_FLOAT_EQ(end_fade(10.0, 11.25), 0.5f);
  EXPECT_FLOAT_EQ(end_fade(10.0, 10.5), 1.0f - 0.04f * 2.6f);  // x = 0.2
  EXPECT_EQ(end_fade(10.0, 12.5), 0.0f);
  EXPECT_EQ(end_fade(10.0, 99.0), 0.0f);
  EXPECT_EQ(limit_frame_dt(0.5f), 0.1f);
  EXPECT_EQ(limit_frame_dt(0.016f), 0.016f);
  EXPECT_EQ(limit_frame_dt(-1.0f), 0.0f);
  EXPECT_EQ(limit_frame_dt(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

}  // namespace
}  // namespace miravel
