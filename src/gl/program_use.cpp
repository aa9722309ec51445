/*
 * Draws a program once in a given way into tiny off-screen targets, so that the code the driver
 * makes for that combination of program and state exists ahead of time. `UseTargets` owns a vertex
 * array, half-float and 32-bit float framebuffers with 3 x 3 colour textures, and one 3 x 3
 * sampled texture for each texture kind. `draw` saves the framebuffer, viewport and texture units,
 * binds what the `ProgramUse` names, draws one triangle and restores the saved bindings.
 * `define_bound_texture` gives storage to whatever texture is bound to `GL_TEXTURE_2D` on the
 * active unit.
 */
#include "gl/program_use.h"

#include <epoxy/gl.h>

#include <string>

#include "gl/gl_program.h"

namespace miravel {

void define_bound_texture(ProgramUse::Texture kind, int width, int height, const void* pixels) {
  using T = ProgramUse::Texture;
  switch (kind) {
    // `none` leaves the bound texture untouched.
    case T::none: return;
    case T::rgba8_linear:
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      return;
    case T::rgba16f_nearest:
    case T::rgba32f_nearest:
      glTexImage2D(GL_TEXTURE_2D, 0, kind == T::rgba16f_nearest ? GL_RGBA16F : GL_RGBA32F, width, height, 0, GL_RGBA,
                   GL_FLOAT, pixels);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      // Only level 0 is defined for the float kinds.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      return;
  }
}

namespace {

// The sampler's code also depends on whether the sides are powers of two:
// like the window's pictures and tables, 3 x 3 is not.
constexpr int SIDE = 3;

GLuint new_texture(ProgramUse::Texture kind) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // A null pointer gives storage with undefined contents, which is enough for a drawing whose
  // output is thrown away.
  define_bound_texture(kind, SIDE, SIDE, nullptr);
  return t;
}

// The new framebuffer and texture stay bound. `UseTargets` wraps these calls in `KeptBindings` so
// the caller's bindings come back afterwards.
GLuint new_float_target(ProgramUse::Texture kind, GLuint& tex) {
  tex = new_texture(kind);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  return fbo;
}

// The bindings a drawing changes, given back when it is done.
class KeptBindings {
 public:
  // The `textures_` member saves the texture units before this body runs, and it restores them
  // after the destructor body has put back the framebuffer and viewport.
  KeptBindings() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
  }
  ~KeptBindings() {
    // Binding to `GL_FRAMEBUFFER` sets both the read and draw bindings to the saved draw binding.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  }
  KeptBindings(const KeptBindings&) = delete;
  KeptBindings& operator=(const KeptBindings&) = delete;

 private:
  const KeptTextureUnits textures_;
  GLint framebuffer_ = 0;
  GLint viewport_[4] = {};
};

}  // namespace

KeptTextureUnits::KeptTextureUnits() {
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active_);
  // Each unit is made active in turn to read its binding, and then the unit that was active before
  // is made active again.
  for (std::size_t u = 0; u < ProgramUse::UNITS; ++u) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures_[u]);
  }
  glActiveTexture(static_cast<GLenum>(active_));
}

KeptTextureUnits::~KeptTextureUnits() {
  for (std::size_t u = 0; u < ProgramUse::UNITS; ++u) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures_[u]));
  }
  glActiveTexture(static_cast<GLenum>(active_));
}

UseTargets::UseTargets() {
  const KeptBindings kept;
  vao_ = new_vertex_array();
  half_float_fbo_ = new_float_target(ProgramUse::Texture::rgba16f_nearest, half_float_tex_);
  table_fbo_ = new_float_target(ProgramUse::Texture::rgba32f_nearest, table_tex_);
  for (const ProgramUse::Texture kind : {ProgramUse::Texture::rgba8_linear, ProgramUse::Texture::rgba16f_nearest,
                                         ProgramUse::Texture::rgba32f_nearest}) {
    // `sampled_` is indexed by the kind's enum value. `none` gets no texture here.
    sampled_[static_cast<std::size_t>(kind)] = new_texture(kind);
  }
}

UseTargets::~UseTargets() {
  for (const GLuint t : sampled_) {
    // Zero names were never made, so they are skipped.
    if (t != 0) glDeleteTextures(1, &t);
  }
  for (const GLuint t : {half_float_tex_, table_tex_}) {
    if (t != 0) glDeleteTextures(1, &t);
  }
  for (const GLuint f : {half_float_fbo_, table_fbo_}) {
    if (f != 0) glDeleteFramebuffers(1, &f);
  }
  delete_vertex_array(vao_);
}

void UseTargets::draw(std::uint32_t program, const ProgramUse& use) const {
  const KeptBindings kept;
  bind(program, use);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void UseTargets::bind(std::uint32_t program, const ProgramUse& use) const {
  GLuint fbo = 0;
  // Any other target binds framebuffer 0, the context's own framebuffer.
  if (use.target == ProgramUse::Target::rgba16f) fbo = half_float_fbo_;
  if (use.target == ProgramUse::Target::rgba32f) fbo = table_fbo_;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  // A 1 x 1 viewport keeps the drawing to a single pixel.
  glViewport(0, 0, 1, 1);
  glUseProgram(program);
  if (use.premultiplied_blend) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  for (std::size_t u = 0; u < ProgramUse::UNITS; ++u) {
    const ProgramUse::Unit& unit = use.units[u];
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    glBindTexture(GL_TEXTURE_2D, sampled_[static_cast<std::size_t>(unit.texture)]);
    if (!unit.sampler.empty()) {
      // The sampler name is copied into a `std::string` so that `glGetUniformLocation` receives a
      // terminated name. A location of -1, meaning no such active uniform, is skipped.
      const std::string name(unit.sampler);
      if (const GLint l = glGetUniformLocation(program, name.c_str()); l >= 0) glUniform1i(l, static_cast<GLint>(u));
    }
  }
  // Unit 0 is left active once all units are bound.
  glActiveTexture(GL_TEXTURE0);
  bind_vertex_array(vao_);
}

}  // namespace miravel
