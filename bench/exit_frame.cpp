// Frame time of the exit shader on this machine's GL (llvmpipe under Xvfb),
// drawn in the same iterations as the tunnel's program and a trivial
// full-screen shader, as ratios to both
// (the style-0 program the tunnel draws with), at the default window size
// and at the smallest. The exit frame draws with the variant of a frame with
// every effect on.
//   xvfb-run -a -s "-screen 0 1376x768x24" build/bench_exit_frame
// LP_NUM_THREADS sets llvmpipe's thread count.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "embedded/exit.frag.h"
#include "embedded/tunnel.frag.h"
#include "exitview/exit_draw.h"
#include "exitview/exit_programs.h"
#include "gl_bench.h"
#include "support/programs_gui.h"
#include "tunnel/tunnel_paint.h"
#include "tunnel/tunnel_programs.h"

namespace {

using namespace miravel;
using namespace miravel::bench;

GlProgram g_trivial;
ProgramCache g_programs;
ExitFrameTable g_table;
std::shared_ptr<ExitPictureTexture> g_picture;

// A 2560 × 1440 picture with sky-like and bright parts, so every effect works.
std::shared_ptr<ExitPictureTexture> make_picture() {
  gui::RgbaImage img{2560, 1440, std::vector<std::uint8_t>(2560u * 1440u * 4u)};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * 2560 + x) * 4];
      const bool sky = y < 800;
      p[0] = sky ? static_cast<std::uint8_t>(150 + (x * 7 + y * 3) % 100) : 70;
      p[1] = sky ? static_cast<std::uint8_t>(190 + (x * 5) % 60) : 110;
      p[2] = sky ? 240 : 80;
      p[3] = 255;
    }
  return make_exit_picture_texture(img);
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

ExitDraw exit_draw(int w, int h) {
  ExitDraw d;
  d.texture = g_picture;
  const GlProgram p = need(testing::program_from(
      g_programs,
      exit_program_request(EMBED_exit_frag, exit_variant_of(1.0f, 1.0f, exit_texture_is_srgb(*g_picture)), 0)));
  d.program = p.program;
  d.vertex_array = p.vertex_array;
  const GlProgram table =
      need(testing::program_from(g_programs, exit_program_request(EMBED_exit_frag, EXIT_TABLE_VARIANT, 0)));
  d.table_program = table.program;
  d.table_vertex_array = table.vertex_array;
  d.table = &g_table;
  d.uv = exit_view_uv(2560, 1440, static_cast<float>(w), static_cast<float>(h), 1.13f);
  d.t = 10.0f;
  d.fade_in = 1.0f;
  return d;
}

TunnelDraw tunnel_draw() {
  TunnelFrameInputs in;
  in.look = ChannelLook::from_channel(1);
  in.tunnel_time = 20.0;
  in.warp_distance = 30.0;
  in.rays = 0.9f;
  in.arc = 0.4f;
  TunnelDraw d = make_tunnel_draw(in);
  const GlProgram p = need(
      testing::program_from(g_programs, tunnel_program_request(EMBED_tunnel_frag, tunnel_variant_of(d), false, 0)));
  d.program = p.program;
  d.vertex_array = p.vertex_array;
  return d;
}

void trivial() {
  glUseProgram(g_trivial.program);
  glBindVertexArray(g_trivial.vertex_array);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// One iteration draws an exit frame, a tunnel frame and a trivial frame, so
// the three meet the same load; the time reported is the exit frame's.
// x_tunnel is exit over tunnel (sums), x_tunnel_min the fastest frames',
// x_trivial exit over trivial.
void BM_ExitBesideTunnel(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Target target(w, h);
  ExitDraw exit = exit_draw(w, h);
  TunnelDraw tunnel = tunnel_draw();
  gui::PaintInfo info;
  info.viewport = {0, 0, w, h};
  exit_picture_paint_callback(exit, info);  // the first draws compile
  tunnel_paint_callback(tunnel, info);
  trivial();
  glFinish();
  double exit_s = 0, tunnel_s = 0, trivial_s = 0, exit_min = 1e9, tunnel_min = 1e9;
  for (auto _ : state) {
    exit.t += 1.0f / 60.0f;
    tunnel.t += 1.0f / 60.0f;
    const auto t0 = Clock::now();
    exit_picture_paint_callback(exit, info);
    glFinish();
    const auto t1 = Clock::now();
    tunnel_paint_callback(tunnel, info);
    glFinish();
    const auto t2 = Clock::now();
    trivial();
    glFinish();
    const auto t3 = Clock::now();
    exit_s += seconds(t0, t1);
    tunnel_s += seconds(t1, t2);
    trivial_s += seconds(t2, t3);
    exit_min = std::min(exit_min, seconds(t0, t1));
    tunnel_min = std::min(tunnel_min, seconds(t1, t2));
    state.SetIterationTime(seconds(t0, t1));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["exit_ms"] = 1000.0 * exit_s / n;
  state.counters["tunnel_ms"] = 1000.0 * tunnel_s / n;
  state.counters["x_tunnel"] = exit_s / tunnel_s;
  state.counters["x_tunnel_min"] = exit_min / tunnel_min;
  state.counters["x_trivial"] = exit_s / trivial_s;
  state.counters["tunnel_x_trivial"] = tunnel_s / trivial_s;
}

BENCHMARK(BM_ExitBesideTunnel)
    ->Args({1376, 768})
    ->Args({640, 360})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (!make_context()) {
    std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
    return 1;
  }
  g_trivial = need(tunnel::build_program(TRIVIAL_FRAG));
  g_picture = make_picture();
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("renderer: %s; LP_NUM_THREADS=%s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              threads ? threads : "(default)");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
