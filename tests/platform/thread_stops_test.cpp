#include "platform/thread_stops.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace miravel::platform {
namespace {

using namespace std::chrono_literals;

// What the stop hooks did, checked by the destructor of a static object made
// before them: when it runs, every hook must have run, newest first.
struct Record {
  std::atomic<bool> running{false};  // the joined thread's loop
  std::atomic<bool> asked{false};
  std::string order;
  ~Record() {
    if (running.load()) std::_Exit(4);
    if (!asked.load()) std::_Exit(5);
    if (order != "21") std::_Exit(6);
  }
};

[[noreturn]] void start_then_exit(bool from_a_thread) {
  static Record record;
  start_joined_thread(
      [] {
        record.running.store(true);
        while (!record.asked.load()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(50ms);  // still working a little after being asked
        record.running.store(false);
      },
      [] { record.asked.store(true); });
  add_stop_hook([] { record.order += '1'; });
  add_stop_hook([] { record.order += '2'; });
  while (!record.running.load()) std::this_thread::sleep_for(1ms);
  if (from_a_thread) {
    // exit() called by a library on a thread of its own that is itself joined.
    start_joined_thread([] { std::exit(0); });
    for (;;) std::this_thread::sleep_for(1s);
  }
  std::exit(0);
}

TEST(ThreadStops, ExitJoinsThreadsAndRunsHooksBeforeStaticDestruction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(start_then_exit(false), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(start_then_exit(true), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void add_after_the_run() {
  run_stop_hooks();
  bool ran = false;
  add_stop_hook([&] { ran = true; });
  std::_Exit(ran ? 0 : 7);
}

TEST(ThreadStops, AHookAddedWhileTheProcessEndsRunsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(add_after_the_run(), ::testing::ExitedWithCode(0), "");
}

// Threads that end on their own are joined by later starts and do not pile up.
TEST(ThreadStops, FinishedThreadsAreJoined) {
  std::atomic<int> ran{0};
  for (int i = 0; i < 200; ++i) start_joined_thread([&] { ran.fetch_add(1); });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ran.load() < 200 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(ran.load(), 200);
}

}  // namespace
}  // namespace miravel::platform
