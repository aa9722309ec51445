#pragma once
// What the GL benchmarks share: a hidden window's GL 3.3 core context, a
// program build that ends the run when it fails, an RGBA8 target of the
// frame's size, and a trivial full-screen shader to compare with.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "gl/gl_program.h"

namespace miravel::bench {

inline constexpr std::string_view TRIVIAL_FRAG =
    "#version 330 core\nin vec2 vUv;\nout vec4 fragColor;\n"
    "void main() { fragColor = vec4(0.5 + 0.5 * vUv, 0.5, 1.0); }\n";

inline bool make_context() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* w = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) return false;
  return SDL_GL_CreateContext(w) != nullptr;
}

// The built program; a build error is printed and ends the run.
inline GlProgram need(std::variant<GlProgram, std::string> built) {
  if (auto* p = std::get_if<GlProgram>(&built)) return *p;
  std::fprintf(stderr, "%s\n", std::get<std::string>(built).c_str());
  std::exit(1);
}

// Bound with the viewport over it while it lives.
struct Target {
  GLuint fbo = 0, tex = 0;
  int w, h;
  Target(int width, int height) : w(width), h(height) {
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
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
};

}  // namespace miravel::bench
