#pragma once
// What the benchmarks that drive the whole program in a real window share:
// the thread's CPU clock, and one run of the program wrapped in a bench app.
#include <time.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "platform/ui/gui.h"

namespace miravel::bench {

// CPU time of the calling thread: what a frame's own work costs, less
// disturbed by other programs than the wall clock.
inline double thread_cpu_now() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs the program (seed 1) in a window titled "bench", handing the created
// app to `wrap`, which returns the bench app that drives it. A window that
// cannot open is reported on stderr.
template <class Wrap>
void run_program(Wrap wrap) {
  gui::WindowOptions w;
  w.title = "bench";
  w.app_id = "bench";
  const std::string failure = gui::run_native(w, [&](gui::CreationContext& ctx) -> std::unique_ptr<gui::App> {
    LaunchOptions o;
    o.seed = 1;
    return wrap(create_app(ctx, o));
  });
  if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
}

}  // namespace miravel::bench
