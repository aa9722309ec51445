#pragma once
// What the benchmarks that drive the whole program in a real window share:
// the thread's CPU clock, and one run of the program wrapped in a bench app.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "panel/control_panel.h"
#include "platform/ui/fonts.h"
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

// The control panel's CPU time per frame over one case: the first frame
// apart (it lays out what later frames reuse), and the widget atlas builds.
struct PanelFrameTimes {
  double first = 0;
  std::vector<double> rest;  // sorted by `summary`
  int atlas_builds = 0;

  void show_panel(miravel::App& app, gui::Frame& frame) {
    const int builds_before = fonts::font_stats().ui_atlas_builds;
    const double t0 = thread_cpu_now();
    panel::show_control_panel(app, frame);
    const double dt = thread_cpu_now() - t0;
    if (counted++ == 0) {
      first = dt;
    } else {
      rest.push_back(dt);
    }
    atlas_builds += fonts::font_stats().ui_atlas_builds - builds_before;
  }
  // "mean …, median …, max …; first frame …" in milliseconds.
  std::string summary() {
    std::sort(rest.begin(), rest.end());
    double sum = 0;
    for (double v : rest) sum += v;
    char text[160];
    std::snprintf(text, sizeof text, "mean %.3f ms, median %.3f ms, max %.3f ms; first frame %.3f ms",
                  rest.empty() ? 0.0 : sum / static_cast<double>(rest.size()) * 1e3,
                  rest.empty() ? 0.0 : rest[rest.size() / 2] * 1e3, rest.empty() ? 0.0 : rest.back() * 1e3,
                  first * 1e3);
    return text;
  }
  void clear() { *this = PanelFrameTimes{}; }

 private:
  int counted = 0;
};

}  // namespace miravel::bench
