// Waiting for the driver's shader cache writer: a thread named like Mesa's
// writers that runs counts as a write in progress, one asleep as idle.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/shader_cache.h"

namespace miravel::platform {
namespace {

// A stand-in for the driver's writer: runs (spins) while `writing`, then
// sleeps until the end of the test.
class FakeWriter {
 public:
  FakeWriter() {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "test:disk$0");
      named_.store(true);
      while (writing_.load()) {
      }
      std::unique_lock lock(m_);
      cv_.wait(lock, [this] { return ending_; });
    });
    while (!named_.load()) std::this_thread::yield();
  }
  ~FakeWriter() {
    writing_.store(false);
    {
      std::lock_guard lock(m_);
      ending_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void finish_writing() { writing_.store(false); }

 private:
  std::atomic<bool> writing_{true};
  std::atomic<bool> named_{false};
  std::mutex m_;
  std::condition_variable cv_;
  bool ending_ = false;
  std::thread thread_;
};

TEST(ShaderCacheWrites, NoWriterMeansNothingToWaitFor) {
  int asked = 0;
  EXPECT_TRUE(wait_for_shader_cache_writes([&] { return ++asked, true; }, 30.0));
  EXPECT_EQ(asked, 0);
}

TEST(ShaderCacheWrites, WaitsWhileTheWriterRunsAndEndsOnceItSleeps) {
  FakeWriter writer;
  int asked = 0;
  // Each look that finds the writer running asks whether to go on; the
  // first one lets the writer finish, and a later look finds it asleep.
  const bool idle = wait_for_shader_cache_writes(
      [&] {
        if (++asked == 1) writer.finish_writing();
        return true;
      },
      30.0);
  EXPECT_TRUE(idle);
  EXPECT_GE(asked, 1);
}

TEST(ShaderCacheWrites, GivesUpWhenToldOrAtTheLimit) {
  FakeWriter writer;
  EXPECT_FALSE(wait_for_shader_cache_writes([] { return false; }, 30.0));
  EXPECT_FALSE(wait_for_shader_cache_writes([] { return true; }, 0.05));
}

}  // namespace
}  // namespace miravel::platform
