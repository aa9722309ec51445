// The program's own exit() (end_through_exit), each case in a process of its
// own: a stand-in for the C library's exit() says what it found.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/private_folders.h"
#include "platform/process.h"
#include "platform/thread_stops.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Exit statuses the stand-in gives when what it found is wrong.
constexpr int RAN_BESIDE_A_HOOK = 9;
constexpr int RAN_BESIDE_A_THREAD = 10;
constexpr int RAN_TWICE = 11;

std::atomic<bool> hook_done{false};
std::atomic<int> library_exits{0};

// As the C library's exit() would: static destructors run now, so every
// hook must be done, and only one caller may ever get here.
void library_exit_after_hooks(int status) {
  if (library_exits.fetch_add(1) != 0) std::_Exit(RAN_TWICE);
  if (!hook_done.load()) std::_Exit(RAN_BESIDE_A_HOOK);
  std::_Exit(status);
}

void library_exit_never_reached(int) { std::_Exit(RAN_BESIDE_A_THREAD); }

// Says that the library's exit was reached (not the ending at once).
constexpr int REACHED = 30;
void library_exit_reached(int status) { std::_Exit(status + REACHED); }

void library_exit_that_hangs(int) {
  for (;;) std::this_thread::sleep_for(1s);
}

// A case gives up after this long, so that a hang fails instead of waiting
// for the test's own time limit.
void give_up_later() { alarm(60); }

// A folder for the case's private folders; empty again once it has ended.
fs::path temporary_folder_for(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("miravel-ending-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A second caller while the first is still in the hooks waits for it: the
// library's exit runs once, after the hooks, with the first caller's status.
[[noreturn]] void two_callers_at_once() {
  give_up_later();
  std::atomic<bool> in_hook{false};
  platform::add_stop_hook([&] {
    in_hook.store(true);
    std::this_thread::sleep_for(300ms);  // as a hook waits for its thread
    hook_done.store(true);
  });
  std::thread([] { end_through_exit(3, library_exit_after_hooks); }).detach();
  while (!in_hook.load()) std::this_thread::sleep_for(1ms);
  end_through_exit(4, library_exit_after_hooks);
}

TEST(ProcessEnding, ASecondCallerWaitsForTheFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(two_callers_at_once(), ::testing::ExitedWithCode(3), "");
}

// A thread that cannot stop (it waits for a lock the caller of exit() holds):
// the process ends with the caller's status by the deadline, without the
// library's exit, its private folders removed.
[[noreturn]] void a_thread_that_cannot_stop(const fs::path& tmp) {
  give_up_later();
  setenv("TMPDIR", tmp.c_str(), 1);
  if (!platform::make_private_folder("miravel-shaders")) std::_Exit(12);
  static std::mutex frame;  // what the window's thread waits for mid-frame
  static std::atomic<bool> started{false};
  frame.lock();
  platform::start_joined_thread([] {
    started.store(true);
    std::lock_guard lock(frame);
  });
  while (!started.load()) std::this_thread::sleep_for(1ms);
  end_through_exit(3, library_exit_never_reached);
}

TEST(ProcessEnding, AThreadThatCannotStopEndsTheProcessByTheDeadline) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path tmp = temporary_folder_for("stuck");
  EXPECT_EXIT(a_thread_that_cannot_stop(tmp), ::testing::ExitedWithCode(3), "");
  EXPECT_TRUE(fs::is_empty(tmp));
  fs::remove_all(tmp);
}

// The library's exit itself does not end the process: it ends all the same.
[[noreturn]] void a_library_exit_that_hangs() {
  give_up_later();
  end_through_exit(6, library_exit_that_hangs);
}

TEST(ProcessEnding, ALibraryExitThatHangsIsEndedWithTheStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(a_library_exit_that_hangs(), ::testing::ExitedWithCode(6), "");
}

// A forked child (a library's helper that did not exec) runs none of its
// parent's hooks: it neither waits for the parent's threads nor removes the
// parent's private folders.
[[noreturn]] void a_forked_child_exits(const fs::path& tmp) {
  give_up_later();
  setenv("TMPDIR", tmp.c_str(), 1);
  const std::optional<fs::path> folder = platform::make_private_folder("miravel-shaders");
  if (!folder) std::_Exit(12);
  static std::mutex never;
  never.lock();
  platform::start_joined_thread([] { std::lock_guard lock(never); });  // would never stop
  platform::add_stop_hook([] { std::_Exit(13); });
  const pid_t child = fork();
  if (child == 0) end_through_exit(5, library_exit_never_reached);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 5) std::_Exit(14);
  std::_Exit(fs::exists(*folder) ? 0 : 15);
}

TEST(ProcessEnding, AForkedChildRunsNoneOfItsParentsHooks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path tmp = temporary_folder_for("fork");
  EXPECT_EXIT(a_forked_child_exits(tmp), ::testing::ExitedWithCode(0), "");
  fs::remove_all(tmp);
}

// exit() called on a thread the hooks would wait for (a loader thread of
// the program's) does not wait for itself, nor count as left running.
[[noreturn]] void exit_on_a_joined_thread() {
  give_up_later();
  platform::start_joined_thread([] { end_through_exit(7, library_exit_reached); });
  for (;;) std::this_thread::sleep_for(1s);
}

TEST(ProcessEnding, ExitOnAJoinedThreadDoesNotWaitForItself) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_on_a_joined_thread(), ::testing::ExitedWithCode(7 + REACHED), "");
}

// What this process was started with ignored stays ignored in its children
// (nohup's hang-up); what it ignores of its own accord does not.
[[noreturn]] void spawn_and_read_ignored() {
  give_up_later();
  signal(SIGUSR1, SIG_IGN);  // ignored by this process, not by its start
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(20);
  const std::optional<pid_t> pid = spawn_quiet({"grep", "^SigIgn:", "/proc/self/status"}, fds[1], true);
  close(fds[1]);
  if (!pid) std::_Exit(21);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  reap(*pid);
  const unsigned long long mask = std::strtoull(out.c_str() + out.find_first_of("0123456789abcdef"), nullptr, 16);
  const bool hup = (mask >> (SIGHUP - 1)) & 1;
  const bool usr1 = (mask >> (SIGUSR1 - 1)) & 1;
  std::_Exit((ignored_at_start(SIGHUP) ? 0 : 1) + (hup ? 0 : 2) + (usr1 ? 4 : 0));
}

TEST(ProcessEnding, ChildrenKeepWhatWasIgnoredAtTheStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The case's process is started from this one with the hang-up ignored.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &old);
  EXPECT_EXIT(spawn_and_read_ignored(), ::testing::ExitedWithCode(0), "");
  sigaction(SIGHUP, &old, nullptr);
}

}  // namespace
}  // namespace miravel
