// The program's own exit() (end_through_exit), each case in a process of its
// own: a stand-in for the C library's exit() says what it found.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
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

// The same with output waiting for a pipe that nobody reads: the ending
// never waits to write it.
[[noreturn]] void a_library_exit_that_hangs_over_a_full_pipe() {
  give_up_later();
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(20);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(fds[1], block.data(), block.size()) > 0) {
  }
  fcntl(fds[1], F_SETFL, 0);
  if (dup2(fds[1], 1) != 1) std::_Exit(21);
  std::fputs("waiting to be written\n", stdout);
  end_through_exit(6, library_exit_that_hangs);
}

TEST(ProcessEnding, ALibraryExitThatHangsIsEndedEvenWithOutputNobodyReads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(a_library_exit_that_hangs_over_a_full_pipe(), ::testing::ExitedWithCode(6), "");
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

// The helper that takes the teardown of an ending process's memory: it
// shares that memory, holds none of the process's descriptors but a pidfd
// (a reader of the process's output would otherwise wait for it), is still
// there when the process leaves, and ends soon after.
struct HelperSeen {
  pid_t pid = 0;
  int shares_memory = -1;  // kcmp's answer: 0 for the same memory
  int descriptors = -1;
  bool running = false;
};

int descriptors_of(pid_t pid) {
  DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!d) return -1;
  int n = 0;
  while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

[[noreturn]] void hand_the_teardown_over() {
  give_up_later();
  // The helper comes to this process once the one that made it is gone.
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) std::_Exit(40);
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(41);
  const pid_t ender = fork();
  if (ender == 0) {
    close(fds[0]);
    HelperSeen seen;
    if (const std::optional<pid_t> helper = hand_memory_teardown_over()) {
      seen.pid = *helper;
      seen.shares_memory = static_cast<int>(syscall(SYS_kcmp, getpid(), *helper, KCMP_VM, 0, 0));
      seen.descriptors = descriptors_of(*helper);
      seen.running = waitpid(*helper, nullptr, WNOHANG) == 0;
    }
    if (write(fds[1], &seen, sizeof seen) != static_cast<ssize_t>(sizeof seen)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  HelperSeen seen;
  if (read(fds[0], &seen, sizeof seen) != static_cast<ssize_t>(sizeof seen)) std::_Exit(42);
  int status = 0;
  if (waitpid(ender, &status, 0) != ender || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::_Exit(43);
  if (seen.pid <= 0) std::_Exit(44);
  if (seen.shares_memory != 0) std::_Exit(45);
  if (seen.descriptors != 1) std::_Exit(46);
  if (!seen.running) std::_Exit(47);
  // Reparented here when the ender left; it ends by itself.
  if (waitpid(seen.pid, &status, 0) != seen.pid) std::_Exit(48);
  std::_Exit(0);
}

TEST(ProcessEnding, TheMemorysTeardownGoesToAHelperThatEndsAfterTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(hand_the_teardown_over(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace miravel
