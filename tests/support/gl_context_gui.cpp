/*
 * Sets up, once per process, a hidden 64×64 SDL window with a GL 3.3 core context that every
 * drawing test reuses, and on request a second hidden window whose context shares objects with it,
 * for a builder thread. OffscreenTarget owns a texture and framebuffer pair that tests bind, clear
 * and read back; its constructor and destructor issue GL calls, so ensure_gl_context must have
 * succeeded first. write_png_bottom_up turns GL's bottom-up rows into a top-down PNG.
 */
#include "support/gl_context_gui.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <stb/stb_image_write.h>

namespace miravel::testing {

namespace {
SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
}  // namespace

bool ensure_gl_context(std::string* why) {
  // Both statics keep the first attempt's outcome: SDL is set up at most once, and a failed setup
  // is never retried, so every later call gives the same reason.
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      failure = std::string("SDL_Init: ") + SDL_GetError();
    } else {
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
      window = SDL_CreateWindow("gl test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      if (window == nullptr) {
        failure = std::string("SDL_CreateWindow: ") + SDL_GetError();
      } else {
        context = SDL_GL_CreateContext(window);
        if (context == nullptr) failure = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
      }
    }
  }
  // Checked on every call rather than only after the first attempt, so each test after a failure
  // skips with the stored reason.
  if (context == nullptr) {
    if (why) *why = failure;
    return false;
  }
  // Made current again on each call, since a test may have left another context current on this
  // thread.
  SDL_GL_MakeCurrent(window, context);
  return true;
}

std::unique_ptr<gui::SharedGlContext> make_shared_gl_context() {
  if (context == nullptr) return nullptr;
  SDL_Window* hidden = SDL_CreateWindow("gl test builder", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (hidden == nullptr) return nullptr;
  // SDL shares objects with whichever context is current when the new one is created, so the test
  // context is made current first.
  SDL_GL_MakeCurrent(window, context);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  SDL_GLContext shared = SDL_GL_CreateContext(hidden);
  // Reset at once so contexts created later in the process do not share unless they ask.
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  // Creating the shared context makes it current here; switching back keeps the test context
  // current, as the header promises.
  SDL_GL_MakeCurrent(window, context);
  if (shared == nullptr) {
    SDL_DestroyWindow(hidden);
    return nullptr;
  }
  return std::make_unique<gui::SharedGlContext>(hidden, shared);
}

OffscreenTarget::OffscreenTarget(int width, int height, bool float_color)
    : width_(width), height_(height), float_(float_color) {
  GLuint tex = 0, fbo = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // RGBA32F with float data keeps values outside 0..1 and NaN; passing null leaves the contents
  // undefined until the target is cleared or drawn.
  glTexImage2D(GL_TEXTURE_2D, 0, float_ ? GL_RGBA32F : GL_RGBA8, width, height, 0, GL_RGBA,
               float_ ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
  // Nearest filtering without mipmaps, so the texture needs no mip levels to be complete and
  // texels are sampled unblended.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenFramebuffers(1, &fbo);
  // The constructor leaves this framebuffer bound.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  tex_ = tex;
  fbo_ = fbo;
}

OffscreenTarget::~OffscreenTarget() {
  GLuint fbo = fbo_, tex = tex_;
  // The default framebuffer is bound before deleting, so nothing is left bound to a deleted name.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &tex);
}

void OffscreenTarget::bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, width_, height_);
}

std::vector<std::uint8_t> OffscreenTarget::read_rgba8() const {
  // One RGBA byte quartet per pixel: a 64×64 target reads 16384 bytes.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width_) * height_ * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

std::vector<float> OffscreenTarget::read_rgba32f() const {
  std::vector<float> px(static_cast<std::size_t>(width_) * height_ * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, px.data());
  return px;
}

gui::PaintInfo clear_for_paint(const OffscreenTarget& target, float r, float g, float b, float a) {
  target.bind();
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
  gui::PaintInfo info;
  // The viewport covers the whole target, matching what bind() set.
  info.viewport = {0, 0, target.width(), target.height()};
  return info;
}

bool write_png_bottom_up(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba) {
  // stb keeps this flip flag as global state, so it is switched off again after the write to leave
  // later writes unflipped.
  stbi_flip_vertically_on_write(1);
  const int ok = stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4);
  stbi_flip_vertically_on_write(0);
  return ok != 0;
}

}  // namespace miravel::testing
