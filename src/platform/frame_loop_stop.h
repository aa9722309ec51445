// exit() called on another thread (a library giving up) runs the static
// destructors while the window's thread may be in the middle of a frame, in
// the driver's compiler among others. A stop hook lets the frame in progress
// finish and then holds the window's thread until the process has ended (a
// frame that does not finish by the hooks' deadline is left running, and the
// process ends without static destructors).
//
// The hook may still be running, or only about to start, when the loop has
// ended and this object is gone (exit() took the hook out of the list just
// before the destructor could remove it): what it uses is shared with it and
// outlives the object, and once the loop has ended it returns at once.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/thread_stops.h"

namespace miravel::platform {

// Where the hook is registered: the process's stop hooks by default; a test
// keeps the hook itself to run it when it likes.
struct StopHookList {
  std::function<StopHookId(std::function<void()>)> add;
  std::function<void(StopHookId)> remove;
};
StopHookList process_stop_hooks();

class FrameLoopStop {
 public:
  // Made on the loop's thread, before the first frame.
  explicit FrameLoopStop(StopHookList hooks = process_stop_hooks());
  // When the loop has ended: a hook running now or later returns at once.
  ~FrameLoopStop();
  FrameLoopStop(const FrameLoopStop&) = delete;
  FrameLoopStop& operator=(const FrameLoopStop&) = delete;

  // At each frame's start, on the loop's thread: once exit() has asked,
  // runs `before_hold` (when given) and never returns (the process ends
  // around it).
  void frame_boundary(const std::function<void()>& before_hold = nullptr);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  StopHookList hooks_;
  StopHookId hook_ = 0;
};

}  // namespace miravel::platform
