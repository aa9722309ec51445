#include "platform/frame_loop_stop.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace miravel::platform {

struct FrameLoopStop::Shared {
  std::thread::id loop = std::this_thread::get_id();
  std::mutex m;
  std::condition_variable cv;
  bool asked = false;
  bool done = false;  // the loop holds, or has ended

  // The hook: on the thread that called exit(). A frame that cannot
  // finish (its thread waits for a lock the caller of exit() holds) is
  // waited for until the deadline only.
  void hold_loop() {
    if (std::this_thread::get_id() == loop) return;  // exit() on the loop itself
    std::unique_lock lock(m);
    asked = true;
    if (!cv.wait_until(lock, stop_deadline(), [this] { return done; })) thread_left_running();
  }
};

StopHookList process_stop_hooks() { return {add_stop_hook, remove_stop_hook}; }

FrameLoopStop::FrameLoopStop(StopHookList hooks) : shared_(std::make_shared<Shared>()), hooks_(std::move(hooks)) {
  hook_ = hooks_.add([shared = shared_] { shared->hold_loop(); });
}

FrameLoopStop::~FrameLoopStop() {
  {
    std::lock_guard lock(shared_->m);
    shared_->done = true;
  }
  shared_->cv.notify_all();
  hooks_.remove(hook_);
}

void FrameLoopStop::frame_boundary(const std::function<void()>& before_hold) {
  Shared& s = *shared_;
  std::unique_lock lock(s.m);
  if (!s.asked) return;
  if (before_hold) {
    lock.unlock();
    before_hold();
    lock.lock();
  }
  s.done = true;
  s.cv.notify_all();
  s.cv.wait(lock, [] { return false; });  // until the process ends
}

}  // namespace miravel::platform
