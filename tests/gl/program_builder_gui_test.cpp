// The builder on its own: its idle step leaves the heap alone (trimming it
// takes every arena's lock, the window thread's too, on a thread at a low
// priority), and a builder made while the process is ending ends at once
// instead of waiting for threads that never run.
#include "gl/program_builder.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/thread_stops.h"
#include "support/gl_context_gui.h"

namespace {
std::atomic<int> heap_trims{0};
}  // namespace

// Counts the heap trims of the whole test program (nothing else here asks for one).
extern "C" int malloc_trim(std::size_t) {
  heap_trims.fetch_add(1);
  return 0;
}

namespace miravel {
namespace {

using Clock = std::chrono::steady_clock;

ProgramRequest small_request(const std::string& key) {
  ProgramRequest r;
  r.key = key;
  r.text = [key] {
    return "#version 330 core\nout vec4 fragColor;\n// " + key + "\nvoid main() { fragColor = vec4(0.5); }\n";
  };
  r.uses = {ProgramUse{}};
  return r;
}

std::vector<std::unique_ptr<gui::SharedGlContext>> two_contexts() {
  std::vector<std::unique_ptr<gui::SharedGlContext>> contexts;
  contexts.push_back(testing::make_shared_gl_context());
  contexts.push_back(testing::make_shared_gl_context());
  return contexts;
}

// A program handed over and a flush asked for: both threads idle, the
// flush runs, and the heap is not trimmed on the way.
TEST(ProgramBuilderIdle, TheIdleFlushLeavesTheHeapAlone) {
  std::string why;
  if (!testing::ensure_gl_context(&why)) GTEST_SKIP() << why;
  std::vector<std::unique_ptr<gui::SharedGlContext>> contexts = two_contexts();
  if (!contexts[0] || !contexts[1]) GTEST_SKIP() << "no shared GL context";
  const int trims_before = heap_trims.load();
  ProgramBuilder builder(std::move(contexts));
  std::vector<ProgramRequest> wishes;
  wishes.push_back(small_request("idle flush"));
  builder.replace_queue(std::move(wishes));
  std::vector<ProgramBuilder::Done> done;
  const auto deadline = Clock::now() + std::chrono::minutes(2);
  while (done.empty() && Clock::now() < deadline) {
    for (ProgramBuilder::Done& d : builder.take_done()) done.push_back(std::move(d));
    SDL_Delay(5);
  }
  ASSERT_EQ(done.size(), 1u);
  EXPECT_NE(done[0].program, 0u) << done[0].error;
  const std::size_t flushes = builder.idle_flush_count();
  builder.request_idle_flush();
  while (builder.idle_flush_count() <= flushes && Clock::now() < deadline) SDL_Delay(5);
  EXPECT_GT(builder.idle_flush_count(), flushes);
  EXPECT_EQ(heap_trims.load(), trims_before);
  builder.stop(false);
  // The program was handed over: the UI thread's to delete.
  if (done[0].program != 0) glDeleteProgram(done[0].program);
}

// A context that cannot be made current: enough for threads that stop
// before they use one.
class RefusingContext final : public gui::SharedGlContext {
 public:
  RefusingContext() : SharedGlContext(nullptr, nullptr) {}
  bool make_current() override { return false; }
  void release() override {}
};

// Made after the stop hooks ran (exit() in progress on another thread, or
// a builder started that late): made, stopped and gone without a hang. In a
// process of its own, since the hooks run once per process.
TEST(ProgramBuilderEnding, ABuilderMadeWhileTheProcessEndsDoesNotHang) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::alarm(30);  // a hang ends as SIGALRM
        platform::run_stop_hooks();
        {
          std::vector<std::unique_ptr<gui::SharedGlContext>> contexts;
          contexts.push_back(std::make_unique<RefusingContext>());
          contexts.push_back(std::make_unique<RefusingContext>());
          ProgramBuilder builder(std::move(contexts));
          builder.stop(false);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A builder thread that stop() had to leave behind inside a step, and that
// then calls exit() itself (a driver giving up mid-compile): the builder's
// stop hook does not wait for that thread, which cannot end while it is in
// exit(), so the process ends through the library's exit at once.
std::atomic<bool> in_step{false};
std::atomic<bool> go_on{false};

void library_exit_reached(int status) { std::_Exit(status + 30); }

[[noreturn]] void exit_on_a_thread_left_behind() {
  ::alarm(60);  // a hang ends as SIGALRM
  std::vector<std::unique_ptr<gui::SharedGlContext>> contexts;
  contexts.push_back(std::make_unique<RefusingContext>());
  contexts.push_back(std::make_unique<RefusingContext>());
  ProgramBuilder builder(std::move(contexts));
  ProgramRequest later;
  later.key = "left behind";
  later.priority = PRIORITY_WAITED_FOR + 1;  // built by the thread for later work
  later.text = [] {
    in_step.store(true);
    while (!go_on.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    end_through_exit(7, library_exit_reached);
    return std::string();
  };
  std::vector<ProgramRequest> wishes;
  wishes.push_back(std::move(later));
  builder.replace_queue(std::move(wishes));
  while (!in_step.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  builder.stop(false);  // leaves the thread behind after a moment
  go_on.store(true);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(ProgramBuilderEnding, ExitOnAThreadLeftBehindDoesNotWaitForItself) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_on_a_thread_left_behind(), ::testing::ExitedWithCode(37), "");
}

}  // namespace
}  // namespace miravel
