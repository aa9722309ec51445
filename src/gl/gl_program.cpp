/*
 * Builds GL programs that pair the shared full-screen vertex shader with a prepared fragment text,
 * either in two steps (compile_shaders, then link) or at once (compile, build_program). Each
 * failure deletes the GL objects made so far and returns log text in place of a name. The vertex
 * array helpers choose the core or the OES entry points by the context's GL version.
 * draw_table_and_read_back draws a program once into a float texture and reads the result back,
 * saving the caller's texture unit, framebuffers, viewport and scissor first and restoring them
 * afterwards.
 */
#include "gl/gl_program.h"

#include <epoxy/gl.h>

#include <string>

#include "gl/program_use.h"
#include "gl/shader_text.h"

namespace miravel {
namespace tunnel {
namespace {

// Only the first "{}" is replaced, so "a{}b" with "x" gives "axb"; a pattern without "{}" comes
// back unchanged.
std::string replace_placeholder(std::string_view pattern, std::string_view value) {
  const auto at = pattern.find("{}");
  if (at == std::string_view::npos) return std::string(pattern);
  std::string out;
  out.reserve(pattern.size() + value.size());
  out.append(pattern.substr(0, at)).append(value).append(pattern.substr(at + 2));
  return out;
}

// GL_INFO_LOG_LENGTH counts the terminating null but `got` does not, so the resize drops that
// null; a negative count leaves an empty string.
std::string shader_log(GLuint shader) {
  GLint len = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
  if (len <= 0) return {};
  std::string log(static_cast<std::size_t>(len), '\0');
  GLsizei got = 0;
  glGetShaderInfoLog(shader, len, &got, log.data());
  log.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
  return log;
}

std::string program_log(GLuint program) {
  GLint len = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
  if (len <= 0) return {};
  std::string log(static_cast<std::size_t>(len), '\0');
  GLsizei got = 0;
  glGetProgramInfoLog(program, len, &got, log.data());
  log.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
  return log;
}

// Compiles one shader stage; on failure deletes it and returns the wrapped log.
CompileResult compile_stage(GLenum kind, std::string_view source) {
  const GLuint shader = glCreateShader(kind);
  if (shader == 0) return {0, "Unable to create Shader object"};
  const GLchar* text = source.data();
  const GLint len = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &len);
  glCompileShader(shader);
  GLint status = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  // A failed compile gives a status of 0 (GL_FALSE) and a successful one gives 1 (GL_TRUE).
  if (status != 1) {
    std::string err = replace_placeholder("著色器編譯失敗：{}", shader_log(shader));
    glDeleteShader(shader);
    return {0, std::move(err)};
  }
  return {shader, {}};
}

}  // namespace

CompiledShaders compile_shaders(std::string_view fragment_text) {
  const GLuint program = glCreateProgram();
  if (program == 0) return {0, 0, 0, "Unable to create Program object"};
  // A stage's CompileResult carries the shader name in its `program` field, which is why
  // vert.program is what gets attached.
  CompileResult vert = compile_stage(GL_VERTEX_SHADER, FULLSCREEN_VERT);
  if (!vert.ok()) {
    glDeleteProgram(program);
    return {0, 0, 0, std::move(vert.error)};
  }
  glAttachShader(program, vert.program);
  const std::string prepared = prepare_shader_text(fragment_text);
  CompileResult frag = compile_stage(GL_FRAGMENT_SHADER, prepared);
  if (!frag.ok()) {
    // The vertex shader is still attached here; GL only marks an attached shader for deletion, and
    // deleting the program then frees both.
    glDeleteShader(vert.program);
    glDeleteProgram(program);
    return {0, 0, 0, std::move(frag.error)};
  }
  glAttachShader(program, frag.program);
  return {program, vert.program, frag.program, {}};
}

CompileResult link(const CompiledShaders& shaders) {
  // When compile_shaders failed, its error text passes through unchanged and no GL call is made.
  if (shaders.program == 0) return {0, shaders.error};
  const GLuint program = shaders.program;
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != 1) {
    std::string err = replace_placeholder("著色器連結失敗：{}", program_log(program));
    // discard deletes both shaders and the program, so a failed link leaves no GL object behind.
    discard(shaders);
    return {0, std::move(err)};
  }
  // A shader that is detached and then deleted is freed at once, rather than lingering as long as
  // the program does.
  glDetachShader(program, shaders.vertex);
  glDeleteShader(shaders.vertex);
  glDetachShader(program, shaders.fragment);
  glDeleteShader(shaders.fragment);
  return {program, {}};
}

void discard(const CompiledShaders& shaders) {
  if (shaders.vertex != 0) glDeleteShader(shaders.vertex);
  if (shaders.fragment != 0) glDeleteShader(shaders.fragment);
  if (shaders.program != 0) glDeleteProgram(shaders.program);
}

CompileResult compile(std::string_view fragment_text) { return link(compile_shaders(fragment_text)); }

std::variant<GlProgram, std::string> build_program(std::string_view fragment_text) {
  CompileResult built = compile(fragment_text);
  if (!built.ok()) return std::move(built.error);
  const GLuint vao = new_vertex_array();
  if (vao == 0) return std::string(NO_VERTEX_ARRAY_TEXT);
  return GlProgram{built.program, vao};
}

}  // namespace tunnel

std::uint32_t new_vertex_array() {
  GLuint vao = 0;
  // Both desktop GL 3.0+ and GLES 3.0+ have the core entry point.
  if (epoxy_gl_version() >= 30) {
    glGenVertexArrays(1, &vao);
  } else if (epoxy_has_gl_extension("GL_OES_vertex_array_object")) {
    glGenVertexArraysOES(1, &vao);
  }
  return vao;
}

void bind_vertex_array(std::uint32_t vao) {
  if (epoxy_gl_version() >= 30) {
    glBindVertexArray(vao);
  } else {
    glBindVertexArrayOES(vao);
  }
}

void delete_vertex_array(std::uint32_t vao) {
  // Ignoring 0 lets callers pass an array that was never made.
  if (vao == 0) return;
  if (epoxy_gl_version() >= 30) {
    glDeleteVertexArrays(1, &vao);
  } else {
    glDeleteVertexArraysOES(1, &vao);
  }
}

KeptTextureUnit0::KeptTextureUnit0() {
  // The active unit has to be saved before switching, because the 2D binding query reads whichever
  // unit is active.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active_);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
}

KeptTextureUnit0::~KeptTextureUnit0() {
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
  glActiveTexture(static_cast<GLenum>(active_));
}

bool draw_table_and_read_back(std::uint32_t& framebuffer, std::uint32_t& texture, int width, int height,
                              std::uint32_t program, std::uint32_t vao, const std::function<void()>& set_uniforms,
                              float* out) {
  // The caller keeps these names between calls, so they are generated only on the first use, while
  // they are still 0.
  if (texture == 0) glGenTextures(1, &texture);
  if (framebuffer == 0) glGenFramebuffers(1, &framebuffer);
  if (texture == 0 || framebuffer == 0) return false;
  {
    const KeptTextureUnit0 kept;
    glBindTexture(GL_TEXTURE_2D, texture);
    define_bound_texture(ProgramUse::Texture::rgba32f_nearest, width, height, nullptr);
  }
  GLint draw_fb = 0, read_fb = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glUseProgram(program);
    if (set_uniforms) set_uniforms();
    {
      // The driver's code for a program depends on the textures bound,
      // sampled or not: always none here, the way the program was prepared.
      const KeptTextureUnits kept;
      // Counting down from UNITS − 1 to 0 leaves unit 0 active for the draw.
      for (std::size_t u = ProgramUse::UNITS; u-- > 0;) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
        glBindTexture(GL_TEXTURE_2D, 0);
      }
      bind_vertex_array(vao);
      // The three vertices form the single triangle of FULLSCREEN_VERT, which covers the whole
      // viewport.
      glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    // Each RGBA float row is 16 × width bytes, so an alignment of 4 adds no padding and `out`
    // receives exactly 4 × width × height floats.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, out);
  }
  // Binding GL_FRAMEBUFFER above replaced both the draw and the read bindings, so each is restored
  // separately.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fb));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fb));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  return complete;
}

}  // namespace miravel
