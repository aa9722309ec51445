// Cost of the sound analysis and of the sound tab's visualiser.
//
//   bench_wave_analyser    WaveAnalyser::update on 2600 frames of rendered
//                          music (binaural tones, 海浪 modulation, rain), with
//                          the heap allocations counted per call; then the
//                          CPU time of one toolkit frame that draws the
//                          visualiser section in each picture mode (no GL:
//                          the toolkit context has no window), next to an
//                          empty frame for reference.
//
// Pin it to one core for stable figures: taskset -c 2 build/bench_wave_analyser
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "audio/audio_shared.h"
#include "platform/ui/gui.h"
#include "wave/visualiser.h"
#include "wave/wave_analyser.h"

namespace {
std::atomic<long> g_allocations{0};
}

// Kept out of line: inlined into callers, GCC takes the pairing of malloc and
// free below for a mismatch.
[[gnu::noinline]] void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace miravel;

std::vector<StereoFrame> music_window() {
  AudioParams params;
  params.music_on = true;
  params.carrier_hz = 200.0f;
  params.beat_hz = 6.0f;
  params.modulation = 3;
  params.ambience = 1u << 3;
  ScopeRing ring;
  ring.prerender(params, 1.5f);
  return ring.window(2600);
}

void BM_AnalyserUpdate(benchmark::State& state) {
  const std::vector<StereoFrame> window = music_window();
  WaveAnalyser a;
  const RingWaveSettings ring;
  a.update(window, 1.0f / 60, ring);  // the scaled window reaches its size once
  const long before = g_allocations.load();
  for (auto _ : state) {
    a.update(window, 1.0f / 60, ring);
    benchmark::DoNotOptimize(a.block.data());
  }
  state.counters["allocs_per_call"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AnalyserUpdate)->Unit(benchmark::kMicrosecond);

// One toolkit frame; mode < 0 draws an empty window.
void BM_VisualiserFrame(benchmark::State& state) {
  const int mode_arg = static_cast<int>(state.range(0));
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1376, 768);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  gui::Runner runner;
  WaveAnalyser analyser;
  const std::vector<StereoFrame> window = music_window();
  for (int i = 0; i < 30; ++i) analyser.update(window, 1.0f / 30, {});
  AudioParams audio;
  audio.music_on = true;
  RingWaveSettings ring;
  std::uint64_t mode = mode_arg < 0 ? 0 : static_cast<std::uint64_t>(mode_arg);
  for (auto _ : state) {
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::Begin("panel");
    if (mode_arg >= 0)
      wave_visualiser(runner, gui::rgb(235, 215, 170), gui::rgb(150, 155, 175), audio, ring, analyser, mode);
    ImGui::End();
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData());
  }
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_VisualiserFrame)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
