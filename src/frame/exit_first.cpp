// A library that gives up calls exit() itself, on whatever thread it runs
// (Xlib when its connection breaks, a driver's fatal error). exit() runs the
// destructors of static objects in the reverse order of their making, and
// the driver and the compiler in it make theirs while the program runs:
// their destructors would run while the window thread still draws with
// them. The program's exit() runs the stop hooks first, which end or hold
// every thread of the program's own, and only then the C library's exit().
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/thread_stops.h"

extern "C" void exit(int status) noexcept {
  miravel::platform::run_stop_hooks();
  using Exit = void (*)(int);
  static const Exit library_exit = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"));
  if (library_exit != nullptr) library_exit(status);
  std::fflush(nullptr);
  ::_exit(status);
}
