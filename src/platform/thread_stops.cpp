#include "platform/thread_stops.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace miravel::platform {

namespace {

// A thread started by start_joined_thread.
struct Joined {
  std::mutex m;  // the hook and the sweep may both try to join
  std::thread thread;
  std::thread::id id;
  std::atomic<bool> done{false};
  std::mutex done_m;
  std::condition_variable done_cv;

  void join() {
    std::lock_guard lock(m);
    join_unless_self(thread);
  }
  void finish() {
    std::lock_guard lock(done_m);
    done.store(true);
    done_cv.notify_all();
  }
  // Joined once it has finished; left running when the deadline comes first.
  void join_by_deadline() {
    if (id == std::this_thread::get_id()) return;  // exit() called on this thread: it goes no further
    {
      std::unique_lock lock(done_m);
      if (!done_cv.wait_until(lock, stop_deadline(), [this] { return done.load(); })) {
        thread_left_running();
        return;
      }
    }
    join();
  }
};

// Process ids are per process: a forked child sees its own.
const pid_t this_process = ::getpid();

// No deadline yet.
constexpr std::int64_t NO_DEADLINE = INT64_MAX;

struct Registry {
  std::mutex m;
  std::vector<std::pair<StopHookId, std::function<void()>>> hooks;  // oldest first
  std::vector<std::pair<StopHookId, std::shared_ptr<Joined>>> threads;
  StopHookId next = 1;
  bool ran = false;                                 // the process is ending: new hooks run at once
  std::atomic<std::int64_t> deadline{NO_DEADLINE};  // steady_clock ticks
  std::atomic<bool> left_running{false};
  std::atomic<std::thread::id> ending{};  // the thread that runs the hooks
};

void run_at_exit() { run_stop_hooks(); }

// Never destroyed: it is used while the process ends.
Registry& registry() {
  static Registry* const r = [] {
    auto* made = new Registry;
    std::atexit(run_at_exit);
    return made;
  }();
  return *r;
}

}  // namespace

void join_unless_self(std::thread& thread) {
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
  } else {
    thread.join();
  }
}

void renew_stop_hook_order() {
  // Handlers registered with atexit and the destructors of static objects run
  // in the reverse order of registration and construction: registering the
  // run again puts it ahead of everything made so far. Running it a second
  // time finds nothing to do.
  std::atexit(run_at_exit);
}

StopHookId add_stop_hook(std::function<void()> stop) {
  Registry& r = registry();
  {
    std::lock_guard lock(r.m);
    if (!r.ran) {
      const StopHookId id = r.next++;
      r.hooks.emplace_back(id, std::move(stop));
      return id;
    }
  }
  if (stop) stop();
  return 0;
}

void remove_stop_hook(StopHookId id) {
  Registry& r = registry();
  std::lock_guard lock(r.m);
  for (auto it = r.hooks.begin(); it != r.hooks.end(); ++it) {
    if (it->first == id) {
      r.hooks.erase(it);
      return;
    }
  }
}

std::chrono::steady_clock::time_point stop_deadline() {
  using Clock = std::chrono::steady_clock;
  const std::int64_t ticks = registry().deadline.load();
  // Far ahead, but not so far that a wait's conversion to another clock overflows.
  if (ticks == NO_DEADLINE) return Clock::now() + std::chrono::hours(24 * 365);
  return Clock::time_point(Clock::duration(ticks));
}

void thread_left_running() { registry().left_running.store(true); }

bool is_ending_thread(std::thread::id thread) {
  return thread != std::thread::id() && registry().ending.load() == thread;
}

bool in_forked_child() { return ::getpid() != this_process; }

bool run_stop_hooks() {
  Registry& r = registry();
  // A forked child has none of the threads the hooks wait for, and must not
  // remove what belongs to its parent.
  if (in_forked_child()) return false;
  for (;;) {
    std::function<void()> hook;
    {
      std::lock_guard lock(r.m);
      if (!r.ran) {
        r.ran = true;
        r.ending.store(std::this_thread::get_id());
        r.deadline.store((std::chrono::steady_clock::now() + STOP_HOOKS_WAIT).time_since_epoch().count());
      }
      if (r.hooks.empty()) break;
      hook = std::move(r.hooks.back().second);
      r.hooks.pop_back();
    }
    if (hook) hook();
  }
  return !r.left_running.load();
}

void start_joined_thread(std::function<void()> body, std::function<void()> ask_stop) {
  Registry& r = registry();
  // Threads that have finished are joined now, so the list stays short.
  std::vector<std::shared_ptr<Joined>> finished;
  {
    std::lock_guard lock(r.m);
    for (auto it = r.threads.begin(); it != r.threads.end();) {
      if (it->second->done.load()) {
        finished.push_back(it->second);
        for (auto h = r.hooks.begin(); h != r.hooks.end(); ++h) {
          if (h->first == it->first) {
            r.hooks.erase(h);
            break;
          }
        }
        it = r.threads.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& j : finished) j->join();

  auto joined = std::make_shared<Joined>();
  {
    std::lock_guard lock(joined->m);
    joined->thread = std::thread([joined, body = std::move(body)] {
      body();
      joined->finish();
    });
    joined->id = joined->thread.get_id();
  }
  const StopHookId id = add_stop_hook([joined, ask_stop = std::move(ask_stop)] {
    if (ask_stop) ask_stop();
    joined->join_by_deadline();
  });
  if (id != 0) {
    std::lock_guard lock(r.m);
    r.threads.emplace_back(id, joined);
  }
}

}  // namespace miravel::platform
