#include "platform/thread_priority.h"

#include <errno.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace miravel::platform {

namespace {

// On Linux a nice value belongs to the thread whose id is given.
id_t this_thread_id() { return static_cast<id_t>(::syscall(SYS_gettid)); }

}  // namespace

int this_thread_nice() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, this_thread_id());
  return errno == 0 ? nice : 0;
}

bool set_this_thread_nice(int nice) {
  return ::setpriority(PRIO_PROCESS, this_thread_id(), std::min(nice, LOWEST_NICE)) == 0;
}

}  // namespace miravel::platform
