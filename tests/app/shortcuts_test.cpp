/*
 * Drives handle_shortcut_keys with a FakeInput whose held keys and fullscreen flag the test sets
 * by hand, and which only records fullscreen requests. State owns every value the handler reads or
 * changes. press passes those fields in and the test reads them back afterwards, so the handler
 * changes State's own fields. Each press replaces the whole key set.
 */
#include "app/shortcuts.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace miravel {
namespace {

struct FakeInput : ShortcutInput {
  std::set<ShortcutKey> keys;
  bool fullscreen = false;
  // Each request_fullscreen call in order, true to enter and false to leave. is_fullscreen never
  // changes by itself, so the tests flip fullscreen themselves.
  std::vector<bool> requests;
  bool pressed(ShortcutKey k) const override { return keys.count(k) != 0; }
  bool is_fullscreen() const override { return fullscreen; }
  void request_fullscreen(bool on) override { requests.push_back(on); }
};

struct State {
  JourneyClock journey;
  float flow = 1.0f;
  std::uint64_t style = 0;
  std::uint8_t pinned = 0;
  double last_activity = 0.0;
  std::uint8_t breath_enabled = 0;
  std::uint8_t breath_running = 0;
  bool breath_finished = false;
  ShortcutResult press(FakeInput& in, std::set<ShortcutKey> keys, double now = 7.0) {
    in.keys = std::move(keys);
    return handle_shortcut_keys(
        {journey, flow, style, pinned, last_activity, breath_enabled, breath_running, breath_finished}, in, now);
  }
};

using K = ShortcutKey;

TEST(Shortcuts, FlowStyleAndPin) {
  struct Row {
    float flow;
    std::set<K> keys;
    float want;
  };
  // Flow moves in tenths within 0..5: 4.96 up is held at 5.0 and 0.04 down at 0.0. 1.04 up lands
  // on 1.1 rather than 1.14, and up with down together leave 1.0.
  const Row rows[] = {
      {4.96f, {K::up}, 5.0f},         {0.04f, {K::down}, 0.0f}, {1.04f, {K::up}, 1.1f},
      {1.0f, {K::up, K::down}, 1.0f}, {5.0f, {K::up}, 5.0f},    {2.0f, {K::down}, 1.9f},
  };
  for (const Row& r : rows) {
    State s;
    FakeInput in;
    s.flow = r.flow;
    s.press(in, r.keys);
    EXPECT_FLOAT_EQ(s.flow, r.want) << r.flow;
  }
  State s;
  FakeInput in;
  // From style 6 the s key comes back to 0.
  s.style = 6;
  s.press(in, {K::s});
  EXPECT_EQ(s.style, 0u);
  // Pinning stamps last_activity with the press time 9.5. After that, r asks for a new channel and
  // s does not.
  s.press(in, {K::p}, 9.5);
  EXPECT_EQ(s.pinned, 1);
  EXPECT_EQ(s.last_activity, 9.5);
  EXPECT_TRUE(s.press(in, {K::r}).new_channel);
  EXPECT_FALSE(s.press(in, {K::s}).new_channel);
}

TEST(Shortcuts, SpaceAndEscDriveTheJourney) {
  State s;
  FakeInput in;
  s.journey.length = 5.0f;
  s.press(in, {K::space});  // start
  EXPECT_EQ(s.journey.running, 1);
  s.journey.elapsed = 2.0f;
  s.press(in, {K::space});  // pause
  EXPECT_EQ(s.journey.running, 0);
  EXPECT_EQ(s.journey.elapsed, 2.0f);
  s.press(in, {K::space});  // resume
  EXPECT_EQ(s.journey.running, 1);
  EXPECT_EQ(s.journey.elapsed, 2.0f);
  // Stopped with elapsed equal to length counts as ended, so space starts over from 0 instead of
  // resuming.
  s.journey.running = 0;  // ended
  s.journey.elapsed = 5.0f;
  s.press(in, {K::space});  // a new journey from 0
  EXPECT_EQ(s.journey.running, 1);
  EXPECT_EQ(s.journey.elapsed, 0.0f);

  s.journey.elapsed = 3.0f;
  in.fullscreen = true;
  s.press(in, {K::esc});  // fullscreen: only leaves fullscreen
  EXPECT_EQ(in.requests, std::vector<bool>{false});
  EXPECT_EQ(s.journey.elapsed, 3.0f);
  EXPECT_EQ(s.journey.running, 1);
  in.fullscreen = false;
  s.press(in, {K::esc});  // windowed: back to the start
  EXPECT_EQ(s.journey.elapsed, 0.0f);
  EXPECT_EQ(s.journey.running, 0);
  // F11 while windowed asks for true; once the test marks fullscreen, F11 asks for false.
  s.press(in, {K::f11});
  in.fullscreen = true;
  s.press(in, {K::f11});
  EXPECT_EQ(in.requests, (std::vector<bool>{false, true, false}));
}

TEST(Shortcuts, BreathingPracticeTakesOnlySpaceF11Esc) {
  State s;
  FakeInput in;
  s.breath_enabled = 1;
  s.breath_running = 1;
  // While breathing runs, r, s, p and up do nothing at all, not even stamp last_activity.
  const ShortcutResult r = s.press(in, {K::r, K::s, K::p, K::up}, 4.0);
  EXPECT_FALSE(r.new_channel);
  EXPECT_EQ(s.style, 0u);
  EXPECT_EQ(s.pinned, 0);
  EXPECT_EQ(s.flow, 1.0f);
  EXPECT_EQ(s.last_activity, 0.0);
  s.press(in, {K::space}, 4.5);  // pause, journey untouched
  EXPECT_EQ(s.breath_running, 0);
  EXPECT_EQ(s.journey.running, 0);
  EXPECT_EQ(s.last_activity, 4.5);
  s.breath_finished = true;
  s.press(in, {K::space});
  EXPECT_EQ(s.breath_running, 0);
  in.fullscreen = true;
  s.press(in, {K::esc});
  EXPECT_EQ(s.breath_enabled, 1);
  in.fullscreen = false;
  // Only the windowed esc ends the practice; the fullscreen esc produced the single leave request.
  s.press(in, {K::esc});
  EXPECT_EQ(s.breath_enabled, 0);
  EXPECT_EQ(in.requests, std::vector<bool>{false});
}

}  // namespace
}  // namespace miravel
