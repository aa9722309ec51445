// A library that gives up calls exit() itself, on whatever thread it runs
// (a driver's fatal error, a helper that forked without exec). exit() runs
// the destructors of static objects in the reverse order of their making,
// and the driver and the compiler in it make theirs while the program runs:
// their destructors would run while the window thread still draws with
// them. The program's exit() stops or holds every thread of the program's
// own first, each wait bounded, and only then runs the C library's exit()
// (platform/process.h, end_through_exit).
#include <dlfcn.h>

#include "platform/process.h"

namespace {

using Exit = void (*)(int);
// Looked up as the program is loaded, so that no caller of exit() waits for
// another to look it up.
const Exit library_exit = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"));

}  // namespace

extern "C" void exit(int status) noexcept { miravel::end_through_exit(status, library_exit); }
