// Frame time of the exit shader on this machine's GL (llvmpipe under Xvfb),
// as a ratio to a trivial full-screen shader, beside the tunnel's own ratio.
//   xvfb-run -a -s "-screen 0 1376x768x24" build/bench_exit_frame
// LP_NUM_THREADS sets llvmpipe's thread count.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <variant>
#include <vector>

#include "embedded/exit.frag.h"
#include "embedded/tunnel.frag.h"
#include "exitview/exit_draw.h"
#include "gl/gl_program.h"
#include "tunnel/tunnel_paint.h"

namespace {

using namespace miravel;

GlProgram g_exit, g_tunnel, g_trivial;
std::shared_ptr<ExitPictureTexture> g_picture;

constexpr std::string_view TRIVIAL_FRAG =
    "#version 330 core\nin vec2 vUv;\nout vec4 fragColor;\n"
    "void main() { fragColor = vec4(0.5 + 0.5 * vUv, 0.5, 1.0); }\n";

bool make_context() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* w = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) return false;
  return SDL_GL_CreateContext(w) != nullptr;
}

GlProgram build(std::string_view frag) {
  auto b = tunnel::build_program(frag);
  if (auto* p = std::get_if<GlProgram>(&b)) return *p;
  std::fprintf(stderr, "%s\n", std::get<std::string>(b).c_str());
  std::exit(1);
}

struct Target {
  GLuint fbo = 0, tex = 0;
  Target(int w, int h) {
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glViewport(0, 0, w, h);
  }
  ~Target() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
  }
};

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
  in.program = g_tunnel.program;
  in.vertex_array = g_tunnel.vertex_array;
  TunnelDraw d = make_tunnel_draw(in);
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
  g_exit = build(EMBED_exit_frag);
  g_tunnel = build(EMBED_tunnel_frag);
  g_trivial = build(TRIVIAL_FRAG);
  g_picture = make_picture();
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::printf("renderer: %s; LP_NUM_THREADS=%s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              threads ? threads : "(default)");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
