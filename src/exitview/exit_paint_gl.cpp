#include <epoxy/gl.h>

#include <cstdint>

#include "exitview/exit_draw.h"

namespace miravel {
namespace {

GLuint gl_name(ImTextureID id) { return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id)); }

}  // namespace

void exit_picture_paint_callback(const ExitDraw& d, const gui::PaintInfo& info) {
  const float width = static_cast<float>(info.viewport.width);
  const float height = static_cast<float>(info.viewport.height);
  // The texture may have been released after the record was made.
  const std::shared_ptr<ExitPictureTexture> tex = d.texture.lock();
  if (!tex || !tex->texture) return;
  const GLuint name = gl_name(tex->texture.id);

  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, name);
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  // GL_SRGB, GL_SRGB8, GL_SRGB_ALPHA, GL_SRGB8_ALPHA8 are 0x8C40..0x8C43.
  const bool srgb = (static_cast<unsigned>(format) & ~3u) == 0x8C40u;

  const GLuint p = d.program;
  glUseProgram(p);
  if (const GLint l = glGetUniformLocation(p, "uTex"); l >= 0) glUniform1i(l, 0);
  if (const GLint l = glGetUniformLocation(p, "uSrgb"); l >= 0) glUniform1i(l, srgb ? 1 : 0);
  if (const GLint l = glGetUniformLocation(p, "uUV"); l >= 0) glUniform4f(l, d.uv.x, d.uv.y, d.uv.w, d.uv.h);
  if (const GLint l = glGetUniformLocation(p, "uRes"); l >= 0) glUniform2f(l, width, height);
  if (const GLint l = glGetUniformLocation(p, "uT"); l >= 0) glUniform1f(l, d.t);
  if (const GLint l = glGetUniformLocation(p, "uCloud"); l >= 0) glUniform1f(l, d.fade_in);
  if (const GLint l = glGetUniformLocation(p, "uGlow"); l >= 0) glUniform1f(l, d.fade_in);
  // The picture is opaque and replaces what lies beneath.
  glDisable(GL_BLEND);
  glBindVertexArray(d.vertex_array);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void add_exit_picture_paint(gui::Painter& painter, gui::Rect rect, ExitDraw draw) {
  // The record is shared so that the callback may run more than once.
  auto record = std::make_shared<const ExitDraw>(std::move(draw));
  painter.paint_callback(rect, [record](const gui::PaintInfo& info) {
    const gui::PaintInfo copy = info;
    exit_picture_paint_callback(*record, copy);
  });
}

}  // namespace miravel
