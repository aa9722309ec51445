// Cost of the flying characters at their largest count (120), on the UI
// thread: the simulation step alone, and the step plus the painter commands
// of the drawing (glyph layout, sorting, vertices; the GL rendering after it
// is not included).
//
//   xvfb-run -a -s "-screen 0 1376x768x24" build/bench_flying_chars
//
// UpdateAndDrawWarm draws a scene that stands still (flow 0), so every glyph
// is in the cache; UpdateAndDrawMoving lets the characters fly, so some
// glyphs are rasterised at a new size now and then, as in a running program.
// Arguments: 0 = 遠→近, 直飛, 正立, 金色; 1 = 近→遠, 漩飛, 放射, 七彩.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <memory>

#include "platform/ui/fonts.h"
#include "platform/ui/gui.h"
#include "tunnel/flying_chars.h"
#include "tunnel/flying_chars_ui.h"

namespace {

using namespace miravel;

constexpr gui::Rect WINDOW{{0, 0}, {1376, 768}};

FlyingChars warmed_up(int mode) {
  FlyingChars fc;
  fc.enabled = true;
  fc.count = 120;
  fc.rng_state = 18581050327ull;
  if (mode == 1) {
    fc.direction = 1;
    fc.path = 1;
    fc.orientation = 1;
    fc.color = 2;
  }
  for (int i = 0; i < 180; ++i) fc.update(1.0f / 30.0f, 1.0f);
  return fc;
}

void BM_Update(benchmark::State& state) {
  FlyingChars fc = warmed_up(int(state.range(0)));
  for (auto _ : state) {
    fc.update(1.0f / 60.0f, 1.0f);
    benchmark::DoNotOptimize(fc.items.data());
  }
  state.counters["items"] = double(fc.items.size());
}

void update_and_draw(benchmark::State& state, float flow) {
  FlyingChars fc = warmed_up(int(state.range(0)));
  ImDrawList list(ImGui::GetDrawListSharedData());
  FlyingCharsView view;
  view.content = WINDOW;
  view.tunnel_time = 20.0;
  auto frame = [&] {
    list._ResetForNewFrame();
    list.PushClipRect(ImVec2(WINDOW.min.x, WINDOW.min.y), ImVec2(WINDOW.max.x, WINDOW.max.y));
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    gui::Painter painter(&list, nullptr);
    fc.update(1.0f / 60.0f, flow);
    view.tunnel_time += 1.0 / 60.0;
    draw_flying_chars(painter, fc, view);
    painter.finish();
    // What the runner does between two frames.
    fonts::trim_glyph_cache_if_needed();
  };
  for (int i = 0; i < 200; ++i) frame();
  const int rasterised = fonts::font_stats().rasterised;
  for (auto _ : state) {
    frame();
    benchmark::DoNotOptimize(list.VtxBuffer.Data);
  }
  state.counters["vertices"] = double(list.VtxBuffer.Size);
  state.counters["commands"] = double(list.CmdBuffer.Size);
  state.counters["rasterised"] = double(fonts::font_stats().rasterised - rasterised);
}

void BM_UpdateAndDrawWarm(benchmark::State& state) { update_and_draw(state, 0.0f); }
void BM_UpdateAndDrawMoving(benchmark::State& state) { update_and_draw(state, 1.0f); }

BENCHMARK(BM_Update)->Arg(0)->Arg(1);
BENCHMARK(BM_UpdateAndDrawWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateAndDrawMoving)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

class BenchApp final : public gui::App {
 public:
  void update(gui::Frame& frame) override {
    benchmark::RunSpecifiedBenchmarks();
    frame.close();
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  gui::WindowOptions w;
  w.title = "bench";
  w.app_id = "bench";
  w.inner_size = {WINDOW.max.x, WINDOW.max.y};
  const std::string failure = gui::run_native(w, [](gui::CreationContext& ctx) {
    fonts::install_fonts(ctx, fonts::platform_font_definitions());
    return std::make_unique<BenchApp>();
  });
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  return 0;
}
