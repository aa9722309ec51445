// Per-frame cost of the control panel's tunnel and sound tabs.
//
//   bench_panel_tabs          CPU time of App::update with the pinned panel
//                             shown: 300 frames of tab 0 with 200 pictures in
//                             the exit-picture folder, then 300 frames of tab 1
//   bench_panel_tabs --poll   Google Benchmark of one frame's look at a
//                             waiting file chooser
//
// Run under a display, e.g. xvfb-run -a -s "-screen 0 1376x768x24". The
// pictures are empty files made in the folder beside this program (and
// removed again); a folder that was there already is left as it was.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/file_choice.h"
#include "app_bench.h"
#include "platform/paths.h"
#include "platform/ui/gui.h"

namespace {

using namespace miravel;
namespace fs = std::filesystem;

using bench::thread_cpu_now;

constexpr int FRAMES_PER_TAB = 300;

class TabApp final : public gui::App {
 public:
  explicit TabApp(std::unique_ptr<gui::App> inner) : inner_(std::move(inner)) {
    app_ = static_cast<miravel::App*>(inner_.get());
    app_->pinned = 1;
  }
  void update(gui::Frame& frame) override {
    const int tab = frames_ / FRAMES_PER_TAB;
    app_->panel_tab = static_cast<std::uint64_t>(tab);
    const double t0 = thread_cpu_now();
    inner_->update(frame);
    // The first frames of a tab build the font atlas for its texts.
    if (frames_ % FRAMES_PER_TAB >= 20) cpu_[tab].push_back(thread_cpu_now() - t0);
    if (++frames_ >= 2 * FRAMES_PER_TAB) {
      for (int t = 0; t < 2; ++t) {
        std::vector<double>& v = cpu_[t];
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v) sum += x;
        std::printf("tab %d: App::update CPU over %zu frames: mean %.3f ms, median %.3f ms, max %.3f ms\n", t, v.size(),
                    sum / v.size() * 1e3, v[v.size() / 2] * 1e3, v.back() * 1e3);
      }
      frame.close();
    }
  }

 private:
  std::unique_ptr<gui::App> inner_;
  miravel::App* app_ = nullptr;
  int frames_ = 0;
  std::vector<double> cpu_[2];
};

// 200 pictures in the exit folder for the run; removed afterwards when the
// folder was made here.
struct PictureFolder {
  fs::path folder;
  bool made = false;
  PictureFolder() {
    const std::optional<fs::path> dir = executable_dir();
    if (!dir) return;
    folder = *dir / path_from_utf8("終點風光");
    std::error_code ec;
    if (fs::exists(folder, ec)) return;
    made = fs::create_directories(folder, ec);
    for (int i = 0; made && i < 200; ++i) std::ofstream(folder / ("picture " + std::to_string(i) + ".jpg"));
  }
  ~PictureFolder() {
    std::error_code ec;
    if (made) fs::remove_all(folder, ec);
  }
};

void BM_WaitingChooserPoll(benchmark::State& state) {
  PendingFileChoice choice;
  choice.start(FileChoiceField::exit_picture, {"/bin/sleep", "600"});
  std::string exit_file, music, effect;
  std::uint8_t exit_on = 0;
  for (auto _ : state) {
    choice.poll({exit_file, exit_on, music, effect});
    benchmark::DoNotOptimize(choice.open());
  }
}
BENCHMARK(BM_WaitingChooserPoll);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--poll") == 0) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
  }
  {
    PictureFolder pictures;
    bench::run_program([](std::unique_ptr<gui::App> app) { return std::make_unique<TabApp>(std::move(app)); });
  }
  std::fflush(stdout);
  _exit(0);
}
