#include "gl/gl_program.h"

#include <epoxy/gl.h>

#include <string>

#include "gl/shader_text.h"

namespace miravel::tunnel {
namespace {

std::string replace_placeholder(std::string_view pattern, std::string_view value) {
  const auto at = pattern.find("{}");
  if (at == std::string_view::npos) return std::string(pattern);
  std::string out;
  out.reserve(pattern.size() + value.size());
  out.append(pattern.substr(0, at)).append(value).append(pattern.substr(at + 2));
  return out;
}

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
  if (status != 1) {
    std::string err = replace_placeholder("著色器編譯失敗：{}", shader_log(shader));
    glDeleteShader(shader);
    return {0, std::move(err)};
  }
  return {shader, {}};
}

}  // namespace

CompileResult compile(std::string_view fragment_text) {
  const GLuint program = glCreateProgram();
  if (program == 0) return {0, "Unable to create Program object"};
  CompileResult vert = compile_stage(GL_VERTEX_SHADER, FULLSCREEN_VERT);
  if (!vert.ok()) {
    glDeleteProgram(program);
    return vert;
  }
  glAttachShader(program, vert.program);
  const std::string prepared = prepare_shader_text(fragment_text);
  CompileResult frag = compile_stage(GL_FRAGMENT_SHADER, prepared);
  if (!frag.ok()) {
    glDeleteShader(vert.program);
    glDeleteProgram(program);
    return frag;
  }
  glAttachShader(program, frag.program);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != 1) {
    std::string err = replace_placeholder("著色器連結失敗：{}", program_log(program));
    glDeleteShader(vert.program);
    glDeleteShader(frag.program);
    glDeleteProgram(program);
    return {0, std::move(err)};
  }
  glDetachShader(program, vert.program);
  glDeleteShader(vert.program);
  glDetachShader(program, frag.program);
  glDeleteShader(frag.program);
  return {program, {}};
}

std::variant<GlProgram, std::string> build_program(std::string_view fragment_text) {
  CompileResult built = compile(fragment_text);
  if (!built.ok()) return std::move(built.error);
  GLuint vao = 0;
  // Both desktop GL 3.0+ and GLES 3.0+ have the core entry point.
  const bool core_entry = epoxy_gl_version() >= 30;
  if (core_entry) {
    glGenVertexArrays(1, &vao);
  } else if (epoxy_has_gl_extension("GL_OES_vertex_array_object")) {
    glGenVertexArraysOES(1, &vao);
  }
  if (vao == 0) return std::string(NO_VERTEX_ARRAY_TEXT);
  return GlProgram{built.program, vao};
}

}  // namespace miravel::tunnel
