#include "platform/thread_stops.h"

#include <atomic>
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
  std::atomic<bool> done{false};

  void join() {
    std::lock_guard lock(m);
    join_unless_self(thread);
  }
};

struct Registry {
  std::mutex m;
  std::vector<std::pair<StopHookId, std::function<void()>>> hooks;  // oldest first
  std::vector<std::pair<StopHookId, std::shared_ptr<Joined>>> threads;
  StopHookId next = 1;
  bool ran = false;  // the process is ending: new hooks run at once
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

void run_stop_hooks() {
  Registry& r = registry();
  for (;;) {
    std::function<void()> hook;
    {
      std::lock_guard lock(r.m);
      r.ran = true;
      if (r.hooks.empty()) return;
      hook = std::move(r.hooks.back().second);
      r.hooks.pop_back();
    }
    if (hook) hook();
  }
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
      joined->done.store(true);
    });
  }
  const StopHookId id = add_stop_hook([joined, ask_stop = std::move(ask_stop)] {
    if (ask_stop) ask_stop();
    joined->join();
  });
  if (id != 0) {
    std::lock_guard lock(r.m);
    r.threads.emplace_back(id, joined);
  }
}

}  // namespace miravel::platform
