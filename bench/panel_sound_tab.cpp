// Per-frame cost of the control panel's sound tab, the heaviest tab: about a
// hundred widgets beside the visualiser's picture.
//
//   bench_panel_sound_tab   a real window; the panel pinned on the sound tab
//                           with a preset's binaural tones and rain playing
//                           (the analyser fed from a pre-rendered second of
//                           that sound), 300 frames with the visualiser in
//                           each of its three modes. Prints the thread CPU
//                           time of show_control_panel per frame (mean,
//                           median, max past each mode's first frame).
//
// Run under a display, e.g. xvfb-run -a -s "-screen 0 1376x768x24".
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app_bench.h"
#include "panel/control_panel.h"
#include "panel/quick_presets.h"
#include "platform/ui/fonts.h"
#include "platform/ui/gui.h"
#include "wave/visualiser.h"

namespace {

using namespace miravel;

using bench::thread_cpu_now;

constexpr int FRAMES = 300;

class SoundTabBench final : public gui::App {
 public:
  explicit SoundTabBench(std::unique_ptr<gui::App> inner)
      : owner_(std::move(inner)), app_(static_cast<miravel::App&>(*owner_)) {
    app_.pinned = 1;
    app_.settings = IniDoc{};
    app_.panel_tab = 1;
    apply_quick_preset(app_.audio_params, app_.journey, 11);  // two tones with a beat
    app_.audio_params.ambience = 1u << 3;                     // and rain
    app_.audio_params.effects_on = true;
    app_.audio.scope->prerender(app_.audio_params, 1.5f);
    const std::vector<StereoFrame> window = app_.audio.scope->window(2600);
    for (int i = 0; i < 90; ++i) app_.sound_analyser.update(window, 1.0f / 30.0f, app_.ring_wave);
  }

  void update(gui::Frame& frame) override {
    app_.visualiser_mode = mode_;
    const int builds_before = fonts::font_stats().ui_atlas_builds;
    const double t0 = thread_cpu_now();
    panel::show_control_panel(app_, frame);
    const double dt = thread_cpu_now() - t0;
    if (frame_ == 0) {
      first_ = dt;
    } else {
      cpu_.push_back(dt);
    }
    builds_ += fonts::font_stats().ui_atlas_builds - builds_before;
    if (++frame_ >= FRAMES) {
      report();
      frame_ = 0;
      cpu_.clear();
      builds_ = 0;
      if (++mode_ == VISUALISER_MODE_NAMES.size()) frame.close();
    }
  }

 private:
  void report() {
    std::sort(cpu_.begin(), cpu_.end());
    double sum = 0;
    for (double v : cpu_) sum += v;
    std::printf("sound tab, visualiser %-6s: mean %.3f ms, median %.3f ms, max %.3f ms; first frame %.3f ms; "
                "atlas builds %d\n",
                std::string(VISUALISER_MODE_NAMES[mode_]).c_str(), sum / cpu_.size() * 1e3,
                cpu_[cpu_.size() / 2] * 1e3, cpu_.back() * 1e3, first_ * 1e3, builds_);
    std::fflush(stdout);
  }

  std::unique_ptr<gui::App> owner_;
  miravel::App& app_;
  std::uint64_t mode_ = 0;
  int frame_ = 0;
  double first_ = 0;
  int builds_ = 0;
  std::vector<double> cpu_;
};

}  // namespace

int main() {
  bench::run_program([](std::unique_ptr<gui::App> app) { return std::make_unique<SoundTabBench>(std::move(app)); });
  std::fflush(stdout);
  _exit(0);
}
