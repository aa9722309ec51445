// The window loop's stop hook, driven the way exit() on another thread runs
// it: the hook is kept by the test instead of the process's list.
#include "platform/frame_loop_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <thread>

namespace miravel::platform {
namespace {

using namespace std::chrono_literals;

// Keeps the registered hook, as exit() takes it out of the list to run it.
struct KeptHook {
  std::function<void()> hook;
  std::atomic<int> removed{0};
  StopHookList list() {
    return {[this](std::function<void()> f) {
              hook = std::move(f);
              return StopHookId{7};
            },
            [this](StopHookId id) {
              if (id == 7) removed.fetch_add(1);
            }};
  }
};

// Runs `hook` on a thread of its own and waits up to 20 s for it to return.
// A hook that never returns is left waiting (its thread detached).
bool returns_on_another_thread(std::function<void()> hook) {
  auto returned = std::make_shared<std::atomic<bool>>(false);
  std::thread t([hook = std::move(hook), returned] {
    hook();
    returned->store(true);
  });
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!returned->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  if (returned->load()) {
    t.join();
    return true;
  }
  t.detach();
  return false;
}

// The object lives in storage the test owns: once destroyed, the storage is
// cleared, and a hook that still reads or writes the object shows in it.
// Each test has its own, static, since a hook left waiting in it must not
// outlive it.
struct Storage {
  alignas(FrameLoopStop) unsigned char bytes[sizeof(FrameLoopStop)];

  FrameLoopStop* make(StopHookList hooks) { return new (bytes) FrameLoopStop(std::move(hooks)); }
  void destroy_and_clear(FrameLoopStop* stop) {
    stop->~FrameLoopStop();
    std::memset(bytes, 0, sizeof bytes);
  }
  bool clear() const {
    return std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char b) { return b == 0; });
  }
};

// exit() took the hook out of the list just before the loop ended, and runs
// it once the object is gone.
TEST(FrameLoopStop, AHookRunAfterTheLoopEndedReturnsAtOnceAndLeavesTheObjectAlone) {
  static Storage storage;
  KeptHook kept;
  FrameLoopStop* stop = storage.make(kept.list());
  std::function<void()> hook = std::move(kept.hook);
  ASSERT_TRUE(hook);
  storage.destroy_and_clear(stop);
  EXPECT_EQ(kept.removed.load(), 1);
  EXPECT_TRUE(returns_on_another_thread(std::move(hook)));
  EXPECT_TRUE(storage.clear()) << "the hook used the destroyed object";
}

// exit() runs the hook while the loop is ending: whether the hook is already
// waiting, about to lock, or not yet started, it returns once the loop has
// ended and touches nothing of the object after its destructor.
TEST(FrameLoopStop, AHookRacingTheLoopsEndReturns) {
  static Storage storage;
  for (int round = 0; round < 200; ++round) {
    KeptHook kept;
    FrameLoopStop* stop = storage.make(kept.list());
    auto returned = std::make_shared<std::atomic<bool>>(false);
    std::thread exiter([hook = std::move(kept.hook), returned] {
      hook();
      returned->store(true);
    });
    if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(round * 5));
    storage.destroy_and_clear(stop);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!returned->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    if (!returned->load()) {
      exiter.detach();
      FAIL() << "round " << round << ": the hook never returned";
    }
    exiter.join();
    ASSERT_TRUE(storage.clear()) << "round " << round << ": the hook used the destroyed object";
  }
}

// exit() on another thread mid-frame: the hook returns only once the frame
// in progress has finished, and the loop goes no further. What the loop
// does before it holds (the window taken off the screen) runs on the loop's
// own thread, once asked and not before.
[[noreturn]] void exit_while_frames_run() {
  KeptHook kept;
  FrameLoopStop stop(kept.list());
  static std::atomic<bool> in_frame{false};
  static std::atomic<int> frames{0};
  static std::atomic<int> before_hold_runs{0};
  static std::atomic<bool> before_hold_on_loop{false};
  static const std::thread::id loop = std::this_thread::get_id();
  std::thread([hook = kept.hook] {
    while (frames.load() < 3) std::this_thread::sleep_for(1ms);
    while (!in_frame.load()) std::this_thread::yield();
    if (before_hold_runs.load() != 0) std::_Exit(4);
    hook();
    const int held_at = frames.load();
    if (in_frame.load()) std::_Exit(2);
    if (before_hold_runs.load() != 1 || !before_hold_on_loop.load()) std::_Exit(5);
    std::this_thread::sleep_for(50ms);
    std::_Exit(frames.load() == held_at ? 0 : 3);
  }).detach();
  const std::function<void()> before_hold = [] {
    before_hold_on_loop.store(std::this_thread::get_id() == loop);
    before_hold_runs.fetch_add(1);
  };
  for (;;) {
    stop.frame_boundary(before_hold);
    in_frame.store(true);
    frames.fetch_add(1);
    std::this_thread::sleep_for(5ms);
    in_frame.store(false);
  }
}

TEST(FrameLoopStop, ExitOnAnotherThreadWaitsForTheFrameThenHoldsTheLoop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_while_frames_run(), ::testing::ExitedWithCode(0), "");
}

// exit() on the loop's own thread: the hook does not wait for itself, and
// the loop is not held.
TEST(FrameLoopStop, ExitOnTheLoopsThreadIsNotHeld) {
  KeptHook kept;
  {
    FrameLoopStop stop(kept.list());
    kept.hook();
    stop.frame_boundary();
  }
  EXPECT_EQ(kept.removed.load(), 1);
}

}  // namespace
}  // namespace miravel::platform
