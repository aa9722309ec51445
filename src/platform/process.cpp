#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/private_folders.h"
#include "platform/thread_stops.h"

extern char** environ;

namespace miravel {

namespace {

// What hand_memory_teardown_over starts: the helper's stack and what it is
// told. Static, and trivially destructible, since the helper reads it while
// the process ends around it.
struct MemoryHolder {
  int pidfd = -1;
  int closed = 0;  // set by the helper once it holds no descriptor but the pidfd
  alignas(64) unsigned char stack[32 * 1024];
};
MemoryHolder memory_holder;

// The helper: it shares the process's memory, holds none of its
// descriptors (a shell waiting for the output's end, or the X server for
// the connection's, would wait for it), and ends once the process has.
// System calls only: it runs beside the process's ending threads.
__attribute__((no_sanitize("address", "undefined"))) int hold_memory(void* arg) {
  MemoryHolder& h = *static_cast<MemoryHolder*>(arg);
  if (h.pidfd > 0) ::syscall(SYS_close_range, 0U, static_cast<unsigned>(h.pidfd - 1), 0U);
  ::syscall(SYS_close_range, static_cast<unsigned>(h.pidfd + 1), ~0U, 0U);
  __atomic_store_n(&h.closed, 1, __ATOMIC_RELEASE);
  pollfd p{h.pidfd, POLLIN, 0};
  // The process ends within moments; should it not, the helper goes anyway.
  const timespec limit{30, 0};
  ::syscall(SYS_ppoll, &p, 1UL, &limit, nullptr, 0UL);
  return 0;
}

// Taken as the program is loaded, before anything of its own runs.
const sigset_t ignored_at_start_set = [] {
  sigset_t set;
  sigemptyset(&set);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) sigaddset(&set, sig);
  }
  return set;
}();

// Ends the process at once, whatever its other threads hold: the folders go
// with system calls only, and nothing waits for anyone.
[[noreturn]] void leave_now(int status) {
  platform::remove_private_folders_in_signal_handler();
  hand_memory_teardown_over();
  ::_exit(status);
}

// The same, with the standard streams flushed where no other thread is
// writing to them. Should a flush block (a pipe nobody reads), the
// watchdog ends the process.
[[noreturn]] void end_now(int status) {
  for (FILE* stream : {stdout, stderr}) {
    if (ftrylockfile(stream) == 0) {
      fflush_unlocked(stream);
      funlockfile(stream);
    }
  }
  leave_now(status);
}

struct Watchdog {
  int status = 0;
  timespec at{};  // on CLOCK_MONOTONIC, steady_clock's clock
};

// The standard streams are not touched here: the library's exit() may be
// flushing them at this moment, and it takes no stream locks to do so; a
// flush may also block on a pipe nobody reads. What was written before the
// library's exit() began was flushed then (end_through_exit).
void* watch(void* arg) {
  const Watchdog& w = *static_cast<const Watchdog*>(arg);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &w.at, nullptr) == EINTR) {
  }
  leave_now(w.status);
}

// A thread that ends the process at `at` should it still be running then.
void start_watchdog(int status, std::chrono::steady_clock::time_point at) {
  static Watchdog w;  // trivially destructible: there for the rest of the process
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  w.status = status;
  w.at.tv_sec = static_cast<time_t>(ns / 1000000000);
  w.at.tv_nsec = static_cast<long>(ns % 1000000000);
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);  // no signal handler runs on it
  pthread_t thread;
  if (pthread_create(&thread, nullptr, watch, &w) == 0) pthread_detach(thread);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The user's values of the variables set_own_environment changed.
struct UserValue {
  std::string name;
  std::optional<std::string> value;
};

std::vector<UserValue>& user_values() {
  static std::vector<UserValue>* const v = new std::vector<UserValue>;  // used while the process ends
  return *v;
}

// environ with the user's own values back in place of this process's.
std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool own = false;
    for (const UserValue& u : user_values()) own = own || u.name == name;
    if (!own) env.emplace_back(entry);
  }
  for (const UserValue& u : user_values()) {
    if (u.value) env.push_back(u.name + "=" + *u.value);
  }
  return env;
}

}  // namespace

bool ignored_at_start(int sig) { return sigismember(&ignored_at_start_set, sig) == 1; }

void set_own_environment(const char* name, const char* value) {
  bool known = false;
  for (const UserValue& u : user_values()) known = known || u.name == name;
  if (!known) {
    const char* user = std::getenv(name);
    user_values().push_back({name, user ? std::optional<std::string>(user) : std::nullopt});
  }
  setenv(name, value, 1);
}

std::optional<pid_t> hand_memory_teardown_over() {
  static std::atomic<bool> handed{false};
  if (handed.exchange(true)) return std::nullopt;
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, nullptr);
  MemoryHolder& h = memory_holder;
  h.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0U));
  if (h.pidfd < 0) return std::nullopt;  // an older kernel: the teardown stays where it falls
  const pid_t child = ::clone(hold_memory, h.stack + sizeof h.stack, CLONE_VM | SIGCHLD, &h);
  if (child < 0) {
    ::close(h.pidfd);
    return std::nullopt;
  }
  // A moment at most for the helper to let go of the process's
  // descriptors, so that whoever reads the process's output sees its end
  // with the process's.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (__atomic_load_n(&h.closed, __ATOMIC_ACQUIRE) == 0 && std::chrono::steady_clock::now() < until) {
    const timespec pause{0, 100000};
    nanosleep(&pause, nullptr);
  }
  return child;
}

void exit_process(int status) {
  platform::remove_private_folders();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  hand_memory_teardown_over();
  std::_Exit(status);
}

void end_through_exit(int status, void (*library_exit)(int)) {
  if (platform::in_forked_child()) {
    std::fflush(nullptr);
    ::_exit(status);
  }
  static std::atomic<bool> claimed{false};
  static std::atomic<std::thread::id> ender{};
  if (claimed.exchange(true)) {
    if (ender.load() == std::this_thread::get_id()) end_now(status);  // exit() inside a stop hook
    for (;;) ::pause();
  }
  ender.store(std::this_thread::get_id());
  start_watchdog(status, std::chrono::steady_clock::now() + platform::STOP_HOOKS_WAIT + LIBRARY_EXIT_WAIT);
  if (!platform::run_stop_hooks()) end_now(status);
  // Flushed here, where every thread of the program's has ended or holds:
  // the library's exit() flushes without the streams' locks, and the
  // watchdog does not flush at all.
  std::fflush(nullptr);
  hand_memory_teardown_over();
  if (library_exit != nullptr) library_exit(status);
  ::_exit(status);
}

std::optional<pid_t> spawn_quiet(const std::vector<std::string>& argv, int stdout_fd, bool search_path) {
  if (argv.empty() || argv[0].empty()) return std::nullopt;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return std::nullopt;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // What was ignored when this process started stays ignored in the child.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (ignored_at_start(sig)) sigdelset(&all, sig);
  }
  const bool out_ok = stdout_fd >= 0 ? posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1) == 0
                                     : posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0;
  bool ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 && out_ok &&
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
            posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
            posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  pid_t pid = -1;
  if (ok) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text = child_environment();
    std::vector<char*> env;
    env.reserve(env_text.size() + 1);
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    ok = (search_path ? posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), env.data())
                      : posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), env.data())) == 0;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (!ok) return std::nullopt;
  return pid;
}

void reap(pid_t pid) {
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool spawn_detached(const std::vector<std::string>& argv) {
  const std::optional<pid_t> started = spawn_quiet(argv, -1, true);
  if (!started) return false;
  const pid_t pid = *started;
  // The child is waited for by its own thread, so it never lingers as a
  // zombie and nothing else of the process has to poll for it. The thread
  // looks every 50 ms, so that it can end at once when the process does
  // (a child still running then is left to the system).
  struct Stop {
    std::mutex m;
    std::condition_variable cv;
    bool asked = false;
  };
  auto stop = std::make_shared<Stop>();
  try {
    platform::start_joined_thread(
        [pid, stop] {
          std::unique_lock lock(stop->m);
          for (;;) {
            pid_t r;
            do {
              r = waitpid(pid, nullptr, WNOHANG);
            } while (r < 0 && errno == EINTR);
            if (r != 0) return;
            if (stop->cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return stop->asked; })) return;
          }
        },
        [stop] {
          std::lock_guard lock(stop->m);
          stop->asked = true;
          stop->cv.notify_all();
        });
  } catch (const std::system_error&) {
    // Without a thread, wait here: the opener returns quickly.
    reap(pid);
  }
  return true;
}

bool open_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  // An absolute path, so that no folder name can read as an option.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  if (ec) return false;
  return spawn_detached({"xdg-open", absolute.native()});
}

}  // namespace miravel
