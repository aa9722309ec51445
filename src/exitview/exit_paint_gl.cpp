#include <epoxy/gl.h>

#include <cstdint>

#include "exitview/exit_draw.h"
#include "gl/program_use.h"

namespace miravel {
namespace {

GLuint gl_name(ImTextureID id) { return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id)); }

bool bound_texture_is_srgb() {
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  // GL_SRGB, GL_SRGB8, GL_SRGB_ALPHA, GL_SRGB8_ALPHA8 are 0x8C40..0x8C43.
  return (static_cast<unsigned>(format) & ~3u) == 0x8C40u;
}

// A float texture of the size, without filtering; left bound on unit 1.
void float_texture(GLuint name, ExitTableSize size, const float* data) {
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, name);
  define_bound_texture(ProgramUse::Texture::rgba32f_nearest, size.width, size.height, data);
}

// Draws the hash table with the table program and reads it back, when the
// frame's size asks for another one; false when that cannot be done.
bool draw_hashes(const ExitDraw& d, ExitTableSize size) {
  ExitFrameTable& t = *d.table;
  if (t.size.width == size.width && t.size.height == size.height) return true;
  if (t.texture == 0) glGenTextures(1, &t.texture);
  if (t.texture == 0) return false;
  t.size = {};
  t.hashes.assign(4 * static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 0.0f);
  const bool complete = draw_table_and_read_back(t.framebuffer, t.hash_texture, size.width, size.height,
                                                 d.table_program, d.table_vertex_array, {}, t.hashes.data());
  if (complete) {
    t.values.assign(t.hashes.size(), 0.0f);
    float_texture(t.texture, size, nullptr);
    t.size = size;
  }
  glActiveTexture(GL_TEXTURE0);
  return complete;
}

// Writes this frame's beams and glint cells into uTable; false when there is
// no table to write.
bool write_table(const ExitDraw& d, float width, float height) {
  const ExitTableSize size = exit_table_size(width, height);
  if (!draw_hashes(d, size)) return false;
  ExitFrameTable& t = *d.table;
  exit_table_values(t.hashes, size, d.t, t.values);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width, size.height, GL_RGBA, GL_FLOAT, t.values.data());
  glActiveTexture(GL_TEXTURE0);
  return true;
}

}  // namespace

bool exit_texture_is_srgb(const ExitPictureTexture& texture) {
  if (!texture.texture) return false;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, gl_name(texture.texture.id));
  const bool srgb = bound_texture_is_srgb();
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return srgb;
}

void exit_picture_paint_callback(const ExitDraw& d, const gui::PaintInfo& info) {
  const float width = static_cast<float>(info.viewport.width);
  const float height = static_cast<float>(info.viewport.height);
  // The texture may have been released after the record was made.
  const std::shared_ptr<ExitPictureTexture> tex = d.texture.lock();
  if (!tex || !tex->texture) return;
  const GLuint name = gl_name(tex->texture.id);

  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, name);
  const bool srgb = bound_texture_is_srgb();

  const bool table = d.table && d.table_program != 0 && write_table(d, width, height);
  const GLuint p = d.program;
  glUseProgram(p);
  if (const GLint l = glGetUniformLocation(p, "uTex"); l >= 0) glUniform1i(l, 0);
  if (const GLint l = glGetUniformLocation(p, "uSrgb"); l >= 0) glUniform1i(l, srgb ? 1 : 0);
  if (const GLint l = glGetUniformLocation(p, "uUV"); l >= 0) glUniform4f(l, d.uv.x, d.uv.y, d.uv.w, d.uv.h);
  if (const GLint l = glGetUniformLocation(p, "uRes"); l >= 0) glUniform2f(l, width, height);
  if (const GLint l = glGetUniformLocation(p, "uT"); l >= 0) glUniform1f(l, d.t);
  if (const GLint l = glGetUniformLocation(p, "uCloud"); l >= 0) glUniform1f(l, d.fade_in);
  if (const GLint l = glGetUniformLocation(p, "uGlow"); l >= 0) glUniform1f(l, d.fade_in);
  if (const GLint l = glGetUniformLocation(p, "uTable"); l >= 0) {
    glUniform1i(l, 1);
    glActiveTexture(GL_TEXTURE1);
    // Without a table every beam and glint reads 0.
    glBindTexture(GL_TEXTURE_2D, table ? d.table->texture : 0);
    glActiveTexture(GL_TEXTURE0);
  }
  // The picture is opaque and replaces what lies beneath.
  glDisable(GL_BLEND);
  bind_vertex_array(d.vertex_array);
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
