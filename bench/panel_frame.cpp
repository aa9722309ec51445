// Per-frame cost of the control panel.
//
//   bench_panel_frame   a real window; the panel pinned on each tab for 300
//                       frames, with an empty settings document, with 15
//                       remembered states (about 1,100 lines), and with the
//                       history popup open over those states. Prints the
//                       thread CPU time of show_control_panel per frame
//                       (mean, median, max past each tab's first frame), the
//                       first frame's time, and the widget atlas builds.
//
// Run under a display, e.g. xvfb-run -a -s "-screen 0 1376x768x24".
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "app/app.h"
#include "app_bench.h"
#include "panel/control_panel.h"
#include "panel/panel_state.h"
#include "platform/ui/fonts.h"
#include "platform/ui/gui.h"

namespace {

using namespace miravel;

using bench::thread_cpu_now;

constexpr int FRAMES = 300;

struct Case {
  const char* name;
  bool states;
  bool popup;
};
constexpr Case CASES[] = {{"empty document", false, false},
                          {"15 states", true, false},
                          {"15 states, popup open", true, true}};

void fill_states(App& app) {
  for (int i = 0; i < 15; ++i) {
    app.channel_number = 100000 + i;
    app.style = i % 7;
    app.audio_params.music_on = i % 2 == 0;
    panel::store_current_settings(app);
    char name[64];
    std::snprintf(name, sizeof name, "狀態 2025-01-%02d 10:00:00", i + 1);
    app.settings.remember_state_named(name);
  }
}

class PanelBench final : public gui::App {
 public:
  explicit PanelBench(std::unique_ptr<gui::App> inner)
      : owner_(std::move(inner)), app_(static_cast<miravel::App&>(*owner_)) {
    app_.pinned = 1;
    app_.settings = IniDoc{};
  }

  void update(gui::Frame& frame) override {
    if (frame_ == 0) start_case();
    if (c_.popup && frame_ > 0 && panel::history_popup_id() != 0) ImGui::OpenPopupEx(panel::history_popup_id());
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
      if (++tab_ == 4) {
        tab_ = 0;
        if (++case_ == std::size(CASES)) frame.close();
      }
    }
  }

 private:
  void start_case() {
    c_ = CASES[case_];
    app_.panel_tab = tab_;
    app_.settings = IniDoc{};
    if (c_.states) fill_states(app_);
    cpu_.clear();
    builds_ = 0;
  }

  void report() {
    std::sort(cpu_.begin(), cpu_.end());
    double sum = 0;
    for (double v : cpu_) sum += v;
    const fonts::FontStats st = fonts::font_stats();
    std::printf("%-24s tab %d (%zu lines): mean %.3f ms, median %.3f ms, max %.3f ms; first frame %.3f ms; "
                "atlas builds %d (last %.0f ms)\n",
                c_.name, static_cast<int>(tab_), app_.settings.lines.size(), sum / cpu_.size() * 1e3, cpu_[cpu_.size() / 2] * 1e3,
                cpu_.back() * 1e3, first_ * 1e3, builds_, st.last_atlas_build_ms);
    std::fflush(stdout);
  }

  std::unique_ptr<gui::App> owner_;
  miravel::App& app_;
  Case c_ = CASES[0];
  std::size_t case_ = 0;
  std::uint64_t tab_ = 0;
  int frame_ = 0;
  double first_ = 0;
  int builds_ = 0;
  std::vector<double> cpu_;
};

}  // namespace

int main() {
  bench::run_program([](std::unique_ptr<gui::App> app) { return std::make_unique<PanelBench>(std::move(app)); });
  std::fflush(stdout);
  _exit(0);
}
