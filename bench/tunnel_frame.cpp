// Frame time of the tunnel shader on this machine's GL (llvmpipe under Xvfb),
// against a trivial full-screen shader in the same run.
//   xvfb-run -a -s "-screen 0 1376x768x24" build/bench_tunnel_frame
//   build/bench_tunnel_frame --png DIR   also writes one PNG per style (1376x768)
//   build/bench_tunnel_frame --build-times   how long each style's program takes to build
//     (MESA_SHADER_CACHE_DISABLE=true for cold builds)
//   TUNNEL_FRAG_FILE=path   measures that shader text instead of the built-in one
// Each style is drawn with its own program variant, as the program does.
// LP_NUM_THREADS sets llvmpipe's thread count. CPU times are of the whole process
// (all of llvmpipe's threads): less disturbed by other programs than wall time.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "embedded/tunnel.frag.h"
#include "gl/gl_program.h"
#include "gl_bench.h"
#include "support/programs_gui.h"
#include "tunnel/tunnel_paint.h"
#include "tunnel/tunnel_programs.h"

namespace {

using namespace miravel;

GlProgram g_trivial;
std::string g_source(EMBED_tunnel_frag);
ProgramCache g_programs;
double g_last_build_ms = 0;

using bench::make_context;
using bench::Target;
using bench::TRIVIAL_FRAG;

GlProgram build(std::string_view frag) { return bench::need(tunnel::build_program(frag)); }

TunnelDraw draw_for(std::uint64_t style, std::uint64_t channel = 1) {
  TunnelFrameInputs in;
  in.look = ChannelLook::from_channel(channel);
  in.style = style;
  in.tunnel_time = 20.0;
  in.warp_distance = 30.0;
  in.rays = 0.9f;
  in.arc = 0.4f;
  TunnelDraw d = make_tunnel_draw(in);
  const auto t0 = std::chrono::steady_clock::now();
  const GlProgram p =
      bench::need(testing::program_from(g_programs, tunnel_program_request(g_source, tunnel_variant_of(d), false, 0)));
  g_last_build_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  d.program = p.program;
  d.vertex_array = p.vertex_array;
  return d;
}

void paint(const TunnelDraw& d, int w, int h) {
  gui::PaintInfo info;
  info.viewport = {0, 0, w, h};
  tunnel_paint_callback(d, info);
}

void BM_Tunnel(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto style = static_cast<std::uint64_t>(state.range(2));
  Target t(w, h);
  TunnelDraw d = draw_for(style);
  paint(d, w, h);
  glFinish();
  // A trivial frame drawn right before each tunnel frame: under a varying load
  // both see the same machine. x_trivial compares the sums, x_trivial_min the
  // fastest frames of each.
  double tunnel_sum = 0, trivial_sum = 0, tunnel_min = 1e9, trivial_min = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    const auto t0 = std::chrono::steady_clock::now();
    glUseProgram(g_trivial.program);
    glBindVertexArray(g_trivial.vertex_array);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    const double trivial = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
    const auto t1 = std::chrono::steady_clock::now();
    d.t += 1.0f / 60.0f;
    paint(d, w, h);
    glFinish();
    const double tunnel = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    tunnel_sum += tunnel;
    trivial_sum += trivial;
    tunnel_min = std::min(tunnel_min, tunnel);
    trivial_min = std::min(trivial_min, trivial);
  }
  state.counters["x_trivial"] = tunnel_sum / trivial_sum;
  state.counters["x_trivial_min"] = tunnel_min / trivial_min;
}

void BM_Trivial(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Target t(w, h);
  glUseProgram(g_trivial.program);
  glBindVertexArray(g_trivial.vertex_array);
  for (auto _ : state) {
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
  }
}

BENCHMARK(BM_Trivial)
    ->Args({1376, 768, 0})
    ->Args({640, 360, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Tunnel)
    ->ArgsProduct({{1376}, {768}, {0, 1, 2, 3, 4, 5, 6}})
    ->ArgsProduct({{640}, {360}, {0, 1, 2, 3, 4, 5, 6}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void write_pngs(const std::string& dir) {
  const int w = 1376, h = 768;
  Target t(w, h);
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
  for (std::uint64_t style = 0; style <= 6; ++style) {
    for (std::uint64_t channel : {1u, 2u}) {
      paint(draw_for(style, channel), w, h);
      glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
      stbi_flip_vertically_on_write(1);
      const std::string path =
          dir + "/tunnel_style" + std::to_string(style) + "_seed" + std::to_string(channel) + ".png";
      stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4);
      std::printf("wrote %s\n", path.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!make_context()) {
    std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
    return 1;
  }
  if (const char* file = std::getenv("TUNNEL_FRAG_FILE")) {
    std::FILE* f = std::fopen(file, "rb");
    if (!f) {
      std::fprintf(stderr, "cannot read %s\n", file);
      return 1;
    }
    g_source.clear();
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) g_source.append(buf, n);
    std::fclose(f);
  }
  g_trivial = build(TRIVIAL_FRAG);
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("renderer: %s; LP_NUM_THREADS=%s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              threads ? threads : "(default)");
  if (argc >= 3 && std::strcmp(argv[1], "--png") == 0) {
    write_pngs(argv[2]);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--build-times") == 0) {
    const char* cache = std::getenv("MESA_SHADER_CACHE_DISABLE");
    std::printf("MESA_SHADER_CACHE_DISABLE=%s\n", cache ? cache : "(unset)");
    // llvmpipe compiles the machine code at the first draw: timed separately.
    Target small(64, 64);
    for (std::uint64_t style = 0; style <= 6; ++style) {
      const TunnelDraw d = draw_for(style);
      const auto t0 = std::chrono::steady_clock::now();
      paint(d, 64, 64);
      glFinish();
      const double first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      std::printf("style %d: build %.0f ms, first draw %.0f ms\n", static_cast<int>(style), g_last_build_ms, first);
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
