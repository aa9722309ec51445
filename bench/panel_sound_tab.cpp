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
    times_.show_panel(app_, frame);
    if (++frame_ >= FRAMES) {
      report();
      frame_ = 0;
      times_.clear();
      if (++mode_ == VISUALISER_MODE_NAMES.size()) frame.close();
    }
  }

 private:
  void report() {
    std::printf("sound tab, visualiser %-6s: %s; atlas builds %d\n", std::string(VISUALISER_MODE_NAMES[mode_]).c_str(),
                times_.summary().c_str(), times_.atlas_builds);
    std::fflush(stdout);
  }

  std::unique_ptr<gui::App> owner_;
  miravel::App& app_;
  std::uint64_t mode_ = 0;
  int frame_ = 0;
  bench::PanelFrameTimes times_;
};

}  // namespace

int main() {
  bench::run_program([](std::unique_ptr<gui::App> app) { return std::make_unique<SoundTabBench>(std::move(app)); });
  std::fflush(stdout);
  _exit(0);
}
