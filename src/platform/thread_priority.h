// Work that may wait (building GL programs ahead) runs below the thread that
// draws the frames, so that on a busy machine the frames win.
#pragma once

namespace miravel::platform {

// Lowers the calling thread's scheduling priority (nice 10); false when the
// system refused, and the thread then goes on at its old priority.
bool lower_this_thread_priority();

}  // namespace miravel::platform
