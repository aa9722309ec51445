// Start-up and per-frame cost of the App.
//
//   bench_app_frame            time from process start to the first drawn
//                              frame, then the CPU time of App::update
//                              (frame steps and painter commands, without the
//                              GL rendering that follows it) over 300 frames
//   bench_app_frame --steps    Google Benchmark of the frame steps alone
//   bench_app_frame --breath   the same with the breathing practice on, plus
//                              the CPU time of draw_breath_screen (painter and
//                              widget commands) with and without its controls
//
// Run under a display, e.g. xvfb-run -a -s "-screen 0 1376x768x24".
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app_bench.h"
#include "support/no_keys.h"
#include "app/breath_screen.h"
#include "platform/ui/gui.h"

namespace {

using namespace miravel;

using bench::thread_cpu_now;

// Seconds since the process started, from the kernel's start time.
double since_process_start() {
  std::ifstream f("/proc/self/stat");
  std::string s((std::istreambuf_iterator<char>(f)), {});
  std::istringstream rest(s.substr(s.rfind(')') + 2));
  std::string field;
  unsigned long long start_ticks = 0;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    if (i == 22) start_ticks = std::stoull(field);
  }
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9 - static_cast<double>(start_ticks) / sysconf(_SC_CLK_TCK);
}

struct Stats {
  std::vector<double> v;
  void print(const char* what) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    std::printf("%s over %zu frames: mean %.3f ms, median %.3f ms, max %.3f ms\n", what, v.size(),
                sum / v.size() * 1e3, v[v.size() / 2] * 1e3, v.back() * 1e3);
  }
};

class TimingApp final : public gui::App {
 public:
  explicit TimingApp(std::unique_ptr<gui::App> inner) : inner_(std::move(inner)) {}
  bool breath = false;
  void update(gui::Frame& frame) override {
    // The second update begins right after the first frame was drawn.
    if (frames_ == 0) first_update_ = since_process_start();
    if (frames_ == 1) first_frame_ = since_process_start();
    if (frames_ == 10) wall_from_ = std::chrono::steady_clock::now();  // frames drawn from the 10th on
    const double t0 = thread_cpu_now();
    inner_->update(frame);
    if (frames_ >= 1) cpu_.push_back(thread_cpu_now() - t0);
    if (breath && frames_ >= 1) {
      // The practice screen once more on its own, with and without the
      // control area (the controls show while the user is active).
      auto& app = static_cast<miravel::App&>(*inner_);
      const gui::FrameInput& in = frame.input();
      const double keep = app.last_activity;
      app.last_activity = in.now;
      double t1 = thread_cpu_now();
      draw_breath_screen(app, frame, frame.foreground(), in.content_rect, in.now, 1.0f / 60, false);
      with_controls_.v.push_back(thread_cpu_now() - t1);
      app.last_activity = in.now - 100.0;
      t1 = thread_cpu_now();
      draw_breath_screen(app, frame, frame.foreground(), in.content_rect, in.now, 1.0f / 60, false);
      without_controls_.v.push_back(thread_cpu_now() - t1);
      app.last_activity = keep;
    }
    if (++frames_ > 300) {
      std::sort(cpu_.begin(), cpu_.end());
      double sum = 0;
      for (double v : cpu_) sum += v;
      std::printf("first frame drawn: %.0f ms after process start (creator called at %.0f ms, took %.0f ms; "
                  "first update at %.0f ms)\n",
                  first_frame_ * 1e3, creator_at * 1e3, creator_ms * 1e3, first_update_ * 1e3);
      std::printf("App::update CPU over %zu frames: mean %.3f ms, median %.3f ms, max %.3f ms\n",
                  cpu_.size(), sum / cpu_.size() * 1e3, cpu_[cpu_.size() / 2] * 1e3, cpu_.back() * 1e3);
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_from_).count();
      std::printf("frames drawn per second of wall clock (frames 10..%d): %.1f\n", frames_ - 1,
                  (frames_ - 1 - 10) / wall);
      with_controls_.print("draw_breath_screen with its controls");
      without_controls_.print("draw_breath_screen without its controls");
      frame.close();
    }
  }
  double creator_ms = 0;
  double creator_at = 0;

 private:
  std::unique_ptr<gui::App> inner_;
  int frames_ = 0;
  double first_frame_ = 0;
  double first_update_ = 0;
  std::vector<double> cpu_;
  std::chrono::steady_clock::time_point wall_from_;
  Stats with_controls_, without_controls_;
};

using testing::NoKeys;

void BM_FrameSteps(benchmark::State& state) {
  App app;
  app.journey.running = 1;
  app.journey.length = 1e9f;
  NoKeys keys;
  double now = 0;
  for (auto _ : state) {
    now += 1.0 / 60;
    run_frame_steps(app, 1.0f / 60, now, keys);
    benchmark::DoNotOptimize(app.travel.tunnel_time);
  }
}
BENCHMARK(BM_FrameSteps);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--steps") == 0) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
  }
  const bool breath = argc > 1 && std::strcmp(argv[1], "--breath") == 0;
  gui::WindowOptions w;
  w.title = "bench";
  w.app_id = "bench";
  const std::string failure = gui::run_native(w, [breath](gui::CreationContext& ctx) {
    const double t0 = since_process_start();
    LaunchOptions o;
    o.seed = 1;
    o.autostart = true;
    if (breath) o.breath = 4.0;  // the practice on at its default background (融入通道)
    auto app = std::make_unique<TimingApp>(create_app(ctx, o));
    app->breath = breath;
    app->creator_ms = since_process_start() - t0;
    app->creator_at = t0;
    return app;
  });
  if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
  std::fflush(stdout);
  _exit(0);
}
