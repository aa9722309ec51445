// Frame time of the exit shader on this machine's GL (llvmpipe under Xvfb),
// as a ratio to a trivial full-screen shader, beside the tunnel's own ratio
// (the style-0 program the tunnel draws with).
//   xvfb-run -a -s "-screen 0 1376x768x24" build/bench_exit_frame
// LP_NUM_THREADS sets llvmpipe's thread count.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "embedded/exit.frag.h"
#include "embedded/tunnel.frag.h"
#include "exitview/exit_draw.h"
#include "gl_bench.h"
#include "tunnel/tunnel_paint.h"
#include "tunnel/tunnel_programs.h"

namespace {

using namespace miravel;
using namespace miravel::bench;

GlProgram g_exit, g_trivial;
TunnelPrograms g_tunnel_programs(EMBED_tunnel_frag);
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

void BM_Trivial(benchmark::State& state) {
  Target t(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  glUseProgram(g_trivial.program);
  glBindVertexArray(g_trivial.vertex_array);
  for (auto _ : state) {
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
  }
}

void BM_Exit(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Target t(w, h);
  ExitDraw d;
  d.texture = g_picture;
  d.program = g_exit.program;
  d.vertex_array = g_exit.vertex_array;
  d.uv = exit_view_uv(2560, 1440, static_cast<float>(w), static_cast<float>(h), 1.13f);
  d.t = 10.0f;
  d.fade_in = 1.0f;
  gui::PaintInfo info;
  info.viewport = {0, 0, w, h};
  exit_picture_paint_callback(d, info);
  glFinish();
  for (auto _ : state) {
    d.t += 1.0f / 60.0f;
    exit_picture_paint_callback(d, info);
    glFinish();
  }
}

void BM_Tunnel(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Target t(w, h);
  TunnelFrameInputs in;
  in.look = ChannelLook::from_channel(1);
  in.tunnel_time = 20.0;
  in.warp_distance = 30.0;
  in.rays = 0.9f;
  in.arc = 0.4f;
  TunnelDraw d = make_tunnel_draw(in);
  const GlProgram p = need(g_tunnel_programs.get(tunnel_variant_of(d)));
  d.program = p.program;
  d.vertex_array = p.vertex_array;
  gui::PaintInfo info;
  info.viewport = {0, 0, w, h};
  tunnel_paint_callback(d, info);
  glFinish();
  for (auto _ : state) {
    d.t += 1.0f / 60.0f;
    tunnel_paint_callback(d, info);
    glFinish();
  }
}

BENCHMARK(BM_Trivial)->Args({1376, 768})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Exit)->Args({1376, 768})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tunnel)->Args({1376, 768})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!make_context()) {
    std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
    return 1;
  }
  g_exit = need(tunnel::build_program(EMBED_exit_frag));
  g_trivial = need(tunnel::build_program(TRIVIAL_FRAG));
  g_picture = make_picture();
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("renderer: %s; LP_NUM_THREADS=%s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              threads ? threads : "(default)");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
