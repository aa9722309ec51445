#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/audio_shared.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;

// Starts the real output thread under the given SDL driver and exits with the
// status it reached (or 9 when it stayed at 0).
[[noreturn]] void run_thread_and_exit(const char* driver) {
  setenv("SDL_AUDIODRIVER", driver, 1);
  AudioShared a = AudioShared::create();
  a.start_thread();
  a.start_thread();  // a second call starts nothing
  for (int i = 0; i < 400 && a.current_status() == AudioStatus::NotStarted; ++i)
    std::this_thread::sleep_for(10ms);
  if (a.current_status() == AudioStatus::Playing) {
    // Blocks keep arriving in the ring.
    std::this_thread::sleep_for(300ms);
    std::lock_guard lock(a.scope->mutex);
    if (a.scope->written < 8192) std::_Exit(8);
  }
  std::_Exit(static_cast<int>(a.current_status()));
}

class AudioThread : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(AudioThread, DummyDriverPlays) {
  EXPECT_EXIT(run_thread_and_exit("dummy"), ::testing::ExitedWithCode(1), "");
}

TEST_F(AudioThread, MissingDriverMeansNoUsableDevice) {
  EXPECT_EXIT(run_thread_and_exit("no_such_driver"), ::testing::ExitedWithCode(2), "");
}

}  // namespace
}  // namespace miravel
