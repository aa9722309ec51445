// Work that may wait (building GL programs ahead) runs below the thread that
// draws the frames, so that on a busy machine the frames win; work a frame
// waits for runs at the frames' own priority. Priorities are nice values,
// per thread, taken relative to the thread that draws: the program may have
// been started below the usual priority (nice), and an unprivileged thread
// can only go lower, never back up.
#pragma once

namespace miravel::platform {

inline constexpr int LOWEST_NICE = 19;

// The calling thread's nice value.
int this_thread_nice();

// Sets the calling thread's nice value (clamped to at most LOWEST_NICE);
// false when the system refused, and the thread then goes on as it was.
bool set_this_thread_nice(int nice);

}  // namespace miravel::platform
