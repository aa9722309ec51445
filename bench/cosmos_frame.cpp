// Frame time of the cosmic background's scene programs on this machine's GL
// (llvmpipe under Xvfb), each paired with a trivial full-screen shader drawn
// in the same iterations; the counter x_trivial is the ratio of the two sums,
// x_min that of the fastest frames.
//   xvfb-run -a -s "-screen 0 1376x768x24" build/bench_cosmos_frame
//   LP_NUM_THREADS=2 build/bench_cosmos_frame      llvmpipe's thread count
//   build/bench_cosmos_frame --compile             build and first-frame times
//   MESA_SHADER_CACHE_DISABLE=true build/bench_cosmos_frame --compile   the same, cold
//   COSMOS_REFERENCE_FRAG=old.frag build/bench_cosmos_frame --benchmark_filter=Reference
//       each listed scene drawn in the same iterations as that scene of another
//       shader text (an earlier src/cosmos.frag, say): x_reference is the ratio
//       of the sums, x_reference_min that of the fastest frames
//   COSMOS_ONE_PROGRAM=1 build/bench_cosmos_frame   scenes 19 and 23 drawn by their own
//       program alone, without the tiles of the programs of fewer items
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>

#include "cosmos/cosmos_paint.h"
#include "gl_bench.h"
#include "support/programs_gui.h"

namespace {

using namespace miravel;
using namespace miravel::bench;
using Clock = std::chrono::steady_clock;

ProgramCache g_programs;
CosmosTargets g_targets;
GlProgram g_trivial;

const ProgramResult& scene_program(int scene) {
  make_fade_target(g_targets.fade_target);
  return testing::program_from(g_programs, cosmos_scene_request(static_cast<std::uint64_t>(scene), 0));
}

// Scene a alone, or a crossfade from a to b at `mix`.
CosmosDraw draw_for(int a, int b, float mix) {
  CosmosDraw d;
  const GlProgram pa = need(scene_program(a));
  d.program = pa.program;
  d.vertex_array = pa.vertex_array;
  d.hash_tables = &g_targets.hash_tables;
  d.uA = a;
  d.uSeedA = 3.0f;
  d.uTA = 20.0f;
  d.uBright = 0.85f;
  if (b >= 0) {
    const GlProgram pb = need(scene_program(b));
    d.program_b = pb.program;
    d.vertex_array_b = pb.vertex_array;
    d.uB = b;
    d.uSeedB = 61.7f;
    d.uTB = 5.0f * mix;
    d.uMix = mix;
    d.fade_target = &g_targets.fade_target;
  }
  if (std::getenv("COSMOS_ONE_PROGRAM") == nullptr) {
    take_cosmos_item_programs(g_programs, d, 0.0, ProgramCache::IfMissing::build_here);
  }
  return d;
}

void paint(const CosmosDraw& d, int w, int h) {
  gui::PaintInfo info;
  info.viewport = {0, 0, w, h};
  cosmos_paint_callback(d, info);
}

void trivial() {
  glUseProgram(g_trivial.program);
  glBindVertexArray(g_trivial.vertex_array);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// range: width, height, scene A, scene B (-1: none), mix × 1000.
void BM_Cosmos(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  CosmosDraw d = draw_for(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)),
                          static_cast<float>(state.range(4)) / 1000.0f);
  Target t(w, h);
  paint(d, w, h);  // the first draw compiles
  trivial();
  glFinish();
  double cosmos_s = 0, trivial_s = 0, cosmos_min = 1e9, trivial_min = 1e9;
  for (auto _ : state) {
    d.uT += 1.0f / 60.0f;
    const auto t0 = Clock::now();
    paint(d, w, h);
    glFinish();
    const auto t1 = Clock::now();
    trivial();
    glFinish();
    const auto t2 = Clock::now();
    cosmos_s += seconds(t0, t1);
    trivial_s += seconds(t1, t2);
    cosmos_min = std::min(cosmos_min, seconds(t0, t1));
    trivial_min = std::min(trivial_min, seconds(t1, t2));
    state.SetIterationTime(seconds(t0, t1));
  }
  state.counters["x_trivial"] = trivial_s > 0 ? cosmos_s / trivial_s : 0;
  // Fastest against fastest: less at the mercy of a loaded machine.
  state.counters["x_min"] = cosmos_min / trivial_min;
  state.counters["trivial_ms"] = 1000.0 * trivial_s / static_cast<double>(state.iterations());
}

void cases(benchmark::internal::Benchmark* b) {
  for (auto [w, h] : {std::pair{1376, 768}, std::pair{640, 360}}) {
    for (int scene : {0, 1, 4, 7, 19, 21, 23, 25}) b->Args({w, h, scene, -1, 0});
    b->Args({w, h, 4, 25, 500});
  }
}
BENCHMARK(BM_Cosmos)->Apply(cases)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

std::string g_reference_text;
CosmosTargets g_reference;

// range: width, height, scene.
void BM_CosmosBesideReference(benchmark::State& state) {
  if (g_reference_text.empty()) {
    state.SkipWithError("COSMOS_REFERENCE_FRAG is not set");
    return;
  }
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int scene = static_cast<int>(state.range(2));
  CosmosDraw d = draw_for(scene, -1, 0.0f);
  CosmosDraw r = d;
  const GlProgram ref =
      need(tunnel::build_program(cosmos_scene_source(g_reference_text, static_cast<std::uint64_t>(scene))));
  r.program = ref.program;
  r.vertex_array = ref.vertex_array;
  r.hash_tables = &g_reference.hash_tables;
  r.items = {};  // the reference text draws everything in one program
  Target t(w, h);
  paint(d, w, h);  // the first draws compile
  paint(r, w, h);
  glFinish();
  double new_s = 0, ref_s = 0, new_min = 1e9, ref_min = 1e9;
  for (auto _ : state) {
    d.uT += 1.0f / 60.0f;
    r.uT = d.uT;
    const auto t0 = Clock::now();
    paint(d, w, h);
    glFinish();
    const auto t1 = Clock::now();
    paint(r, w, h);
    glFinish();
    const auto t2 = Clock::now();
    new_s += seconds(t0, t1);
    ref_s += seconds(t1, t2);
    new_min = std::min(new_min, seconds(t0, t1));
    ref_min = std::min(ref_min, seconds(t1, t2));
    state.SetIterationTime(seconds(t0, t1));
  }
  state.counters["x_reference"] = new_s / ref_s;
  state.counters["x_reference_min"] = new_min / ref_min;
  state.counters["reference_ms"] = 1000.0 * ref_s / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CosmosBesideReference)
    ->ArgsProduct({{1376}, {768}, {19, 23, 4}})
    ->ArgsProduct({{640}, {360}, {19, 23, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

// Build (compile and link) at start-up, then a scene's first frame, where
// llvmpipe compiles the program for real.
void compile_report() {
  const int w = 1376, h = 768;
  Target t(w, h);
  for (int scene : {1, 0, 4, 7, 19, 21, 23, 25}) {
    const auto t0 = Clock::now();
    const GlProgram p = need(scene_program(scene));
    const auto t1 = Clock::now();
    CosmosDraw d;
    d.program = p.program;
    d.vertex_array = p.vertex_array;
    d.hash_tables = &g_targets.hash_tables;
    d.uA = scene;
    d.uSeedA = 3.0f;
    d.uTA = 20.0f;
    d.uBright = 0.85f;
    paint(d, w, h);
    glFinish();
    const auto t2 = Clock::now();
    paint(d, w, h);
    glFinish();
    const auto t3 = Clock::now();
    std::printf("scene %2d: build %7.1f ms, first frame %7.1f ms (next frame %5.1f ms; first minus next %7.1f ms)\n",
                scene, 1000 * seconds(t0, t1), 1000 * seconds(t1, t2), 1000 * seconds(t2, t3),
                1000 * (seconds(t1, t2) - seconds(t2, t3)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!make_context()) {
    std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
    return 1;
  }
  const char* threads = std::getenv("LP_NUM_THREADS");
  const char* cache = std::getenv("MESA_SHADER_CACHE_DISABLE");
  std::printf("renderer: %s; LP_NUM_THREADS=%s; MESA_SHADER_CACHE_DISABLE=%s\n",
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), threads ? threads : "(default)",
              cache ? cache : "(unset)");
  if (argc >= 2 && std::strcmp(argv[1], "--compile") == 0) {
    compile_report();
    return 0;
  }
  g_trivial = need(tunnel::build_program(TRIVIAL_FRAG));
  if (const char* path = std::getenv("COSMOS_REFERENCE_FRAG")) {
    if (std::FILE* f = std::fopen(path, "rb")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) g_reference_text.append(buf, n);
      std::fclose(f);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
