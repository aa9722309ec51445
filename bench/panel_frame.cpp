// Per-frame cost of the control panel.
//
//   bench_panel_frame   a real window; the panel pinned on each tab for 300
//                       frames, with an empty settings document, with 15
//                       remembered states (about 1,100 lines), with the
//                       history popup open over those states, and with a
//                       hand-made file of 20,000 one-key states (40,000
//                       lines, about 1 MB: the rows are built in the first
//                       frame, which must stay well under 2 s), also with
//                       the popup open over those states, and with 20,000
//                       states holding all 64 keys (about 1.3 M lines), the
//                       ordinary sections after them (for these, also the
//                       time of the reads the program makes of the ordinary
//                       sections before its first frame). Prints the
//                       thread CPU time of show_control_panel per frame
//                       (mean, median, max past each tab's first frame), the
//                       first frame's time, and the widget atlas builds.
//                       After each case with states, the thread CPU time of
//                       remembering a state on its document (the 64 values,
//                       then the state and the pruning to 15).
//   bench_panel_frame --remember
//                       only the remember times, without a window, also on
//                       a file of 3.7 million one-key states.
//
// Run under a display, e.g. xvfb-run -a -s "-screen 0 1376x768x24".
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <imgui_internal.h>

#include "app/app.h"
#include "app/launch_settings.h"
#include "app_bench.h"
#include "panel/control_panel.h"
#include "panel/panel_state.h"
#include "platform/ui/fonts.h"
#include "platform/ui/gui.h"
#include "settings/readers.h"

namespace {

using namespace miravel;

constexpr int FRAMES = 300;

enum class States { None, Fifteen, Many, ManyFull };
struct Case {
  const char* name;
  States states;
  bool popup;
};
constexpr Case CASES[] = {
    {"empty document", States::None, false},           {"15 states", States::Fifteen, false},
    {"15 states, popup open", States::Fifteen, true},  {"20,000 one-key states", States::Many, false},
    {"20,000 states, popup open", States::Many, true}, {"20,000 full states", States::ManyFull, false}};

void fill_many_states(App& app) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    char state[96];
    std::snprintf(state, sizeof state, "[狀態 2025-01-01 %02d:%02d:%02d.%d]\n通道.seconds=%d\n", i / 3600 % 24,
                  i / 60 % 60, i % 60, i, 60 + i);
    text += state;
  }
  app.settings = IniDoc::from_lines(IniDoc::split_lines(text));
}

void fill_huge_states(App& app) {
  std::string text;
  text.reserve(3'700'000u * 50u);
  for (int i = 0; i < 3'700'000; ++i) {
    char state[96];
    std::snprintf(state, sizeof state, "[狀態 2025-01-01 %02d:%02d:%02d.%d]\n通道.seconds=%d\n", i / 3600 % 24,
                  i / 60 % 60, i % 60, i, 60 + i);
    text += state;
  }
  app.settings = IniDoc::from_lines(IniDoc::split_lines(text));
}

// Every state holds all 64 keys as a remember writes them (its seconds
// differing), and the ordinary sections stand after the states, so a read of
// them passes every state first.
void fill_many_full_states(App& app) {
  std::string keys;
  for (const panel::StoredSetting& s : panel::current_settings_table(app)) {
    if (s.section == "通道" && s.key == "seconds") continue;
    keys.append(s.section).append(".").append(s.key).append("=").append(s.value).append("\n");
  }
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    char head[96];
    std::snprintf(head, sizeof head, "[狀態 2025-01-01 %02d:%02d:%02d.%d]\n通道.seconds=%d\n", i / 3600 % 24,
                  i / 60 % 60, i % 60, i, 60 + i);
    text.append(head).append(keys).append("\n");
  }
  std::string_view section;
  for (const panel::StoredSetting& s : panel::current_settings_table(app)) {
    if (s.section != section) text.append("[").append(s.section).append("]\n");
    section = s.section;
    text.append(s.key).append("=").append(s.value).append("\n");
  }
  app.settings = IniDoc::from_lines(IniDoc::split_lines(text));
}

// Thread CPU time (ms) of what the app creator reads from the ordinary
// sections: every section reader and the keys it reads itself.
double start_up_reads_ms(const IniDoc& doc) {
  const IniScope scope{&doc, std::nullopt};
  const double t0 = bench::thread_cpu_now();
  read_channel_keys(scope, LaunchOptions{}, [] { return std::uint64_t{0}; });
  read_ring_wave_settings(scope);
  read_breath_settings(scope);
  read_cosmos_settings(scope);
  read_flying_chars_settings(scope);
  read_warp_settings(scope);
  read_scenery_settings(scope);
  read_audio_settings(scope);
  scope.get("出口風光", "enabled");
  scope.get("出口風光", "file");
  return (bench::thread_cpu_now() - t0) * 1e3;
}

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

// Thread CPU time (ms) of the footer's remember on the app's document as it
// stands: the 64 values written into the ordinary sections, then the state
// (which prunes the file to the newest 15 states). The document has no path,
// so nothing is written to disk. First, as at start, a read of the ordinary
// sections, which finds where the sections stand (timed on its own).
struct RememberTimes {
  double first_read_ms, store_ms, remember_ms;
  std::size_t lines_after;
};
RememberTimes time_remember(App& app) {
  app.channel_number += 1;  // differs from the newest state
  const double t0 = bench::thread_cpu_now();
  app.settings.get("通道", "seconds");
  const double t1 = bench::thread_cpu_now();
  panel::store_current_settings(app);
  const double t2 = bench::thread_cpu_now();
  app.settings.remember_state_named("狀態 2099-01-01 00:00:00");
  const double t3 = bench::thread_cpu_now();
  return {(t1 - t0) * 1e3, (t2 - t1) * 1e3, (t3 - t2) * 1e3, app.settings.lines().size()};
}

void print_remember(const char* name, App& app) {
  const std::size_t lines = app.settings.lines().size();
  const RememberTimes t = time_remember(app);
  std::printf(
      "%-24s remember (%zu lines): 64 values %.1f ms, state and pruning %.1f ms, total %.1f ms "
      "(%zu lines after; the read before it %.1f ms)\n",
      name, lines, t.store_ms, t.remember_ms, t.store_ms + t.remember_ms, t.lines_after, t.first_read_ms);
  std::fflush(stdout);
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
    times_.show_panel(app_, frame);
    if (++frame_ >= FRAMES) {
      report();
      // The case's document is made anew for the next tab: remember on it once.
      if (tab_ == 3 && c_.states != States::None) print_remember(c_.name, app_);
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
    // A popup left open by the case before would be measured with this one.
    if (!ImGui::GetCurrentContext()->OpenPopupStack.empty()) ImGui::ClosePopupToLevel(0, false);
    app_.panel_tab = tab_;
    app_.settings = IniDoc{};
    if (c_.states == States::Fifteen) fill_states(app_);
    if (c_.states == States::Many) fill_many_states(app_);
    if (c_.states == States::ManyFull) fill_many_full_states(app_);
    times_.clear();
    if (c_.states == States::ManyFull && tab_ == 0)
      std::printf("%-24s start-up reads %.3f ms\n", c_.name, start_up_reads_ms(app_.settings));
  }

  void report() {
    const fonts::FontStats st = fonts::font_stats();
    std::printf("%-24s tab %d (%zu lines): %s; atlas builds %d (last %.0f ms)\n", c_.name, static_cast<int>(tab_),
                app_.settings.lines().size(), times_.summary().c_str(), times_.atlas_builds, st.last_atlas_build_ms);
    std::fflush(stdout);
  }

  std::unique_ptr<gui::App> owner_;
  miravel::App& app_;
  Case c_ = CASES[0];
  std::size_t case_ = 0;
  std::uint64_t tab_ = 0;
  int frame_ = 0;
  bench::PanelFrameTimes times_;
};

}  // namespace

// `bench_panel_frame --remember` times only the remembers, without a window,
// also on a file of 3.7 million one-key states (about 7.4 M lines).
int remember_only() {
  struct Fill {
    const char* name;
    void (*fill)(App&);
  };
  const Fill fills[] = {{"15 states", fill_states},
                        {"20,000 one-key states", fill_many_states},
                        {"20,000 full states", fill_many_full_states},
                        {"3.7 M one-key states", fill_huge_states}};
  for (const Fill& f : fills) {
    App app;
    f.fill(app);
    print_remember(f.name, app);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--remember") _exit(remember_only());
  bench::run_program([](std::unique_ptr<gui::App> app) { return std::make_unique<PanelBench>(std::move(app)); });
  std::fflush(stdout);
  _exit(0);
}
