#pragma once
// Full-screen GL programs: one shared vertex shader drawing a single triangle,
// paired with one fragment shader per picture. This header has no GL include so
// that the App can hold programs without seeing GL.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace miravel {

// A linked program and the vertex array it is drawn with (three vertices, no
// attributes). Whoever holds it deletes both (the program cache does, once
// nobody draws the program any more).
struct GlProgram {
  std::uint32_t program = 0;
  std::uint32_t vertex_array = 0;
};

// The shared vertex shader: vUv runs -1..1 across the viewport, y up.
inline constexpr std::string_view FULLSCREEN_VERT =
    "#version 330 core\n"
    "out vec2 vUv;\n"
    "void main() {\n"
    "    vec2 v = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    vUv = v * 2.0 - 1.0;\n"
    "    gl_Position = vec4(vUv, 0.0, 1.0);\n"
    "}";

// Shown in place of the tunnel when the window gives no GL context.
inline constexpr std::string_view NO_OPENGL_TEXT = "這台電腦開不了 OpenGL 繪圖";
// Kept by the cosmic background when there is no GL context.
inline constexpr std::string_view NO_OPENGL_COSMOS_TEXT = "沒有 OpenGL";
inline constexpr std::string_view NO_VERTEX_ARRAY_TEXT = "Unable to create VertexArray object";

// A vertex array for a full-screen program (core entry point, else the OES
// one); 0 when none can be made. Needs a current GL context.
std::uint32_t new_vertex_array();
void bind_vertex_array(std::uint32_t vao);
void delete_vertex_array(std::uint32_t vao);  // 0 is ignored

// Makes texture unit 0 active for the scope and then gives back the active
// unit and unit 0's 2D texture as they were.
class KeptTextureUnit0 {
 public:
  KeptTextureUnit0();
  ~KeptTextureUnit0();
  KeptTextureUnit0(const KeptTextureUnit0&) = delete;
  KeptTextureUnit0& operator=(const KeptTextureUnit0&) = delete;

 private:
  std::int32_t active_ = 0;
  std::int32_t texture_ = 0;
};

// A table of floats a program draws once and the CPU reads back: makes the
// texture and framebuffer when their names are 0, gives the texture
// width × height RGBA floats, draws `program` once into it (blending off, no
// texture bound) and reads the 4 × width × height floats into `out`.
// `set_uniforms` runs with the program in use. The caller's bindings,
// viewport and scissor are restored. False when the table cannot be made or
// drawn into (nothing is drawn then).
bool draw_table_and_read_back(std::uint32_t& framebuffer, std::uint32_t& texture, int width, int height,
                              std::uint32_t program, std::uint32_t vao, const std::function<void()>& set_uniforms,
                              float* out);

namespace tunnel {

// A program name, or the text telling why it could not be built.
struct CompileResult {
  std::uint32_t program = 0;
  std::string error;
  bool ok() const { return program != 0 && error.empty(); }
};

// Builds FULLSCREEN_VERT with the prepared fragment text into a linked program.
// Needs the window's GL context current on the calling thread.
CompileResult compile(std::string_view fragment_text);

// compile() in its two steps, for a caller that does other work between
// them: a program with both shaders compiled and attached (or the error
// text, nothing left behind), then the link, which also detaches and
// deletes the shaders.
struct CompiledShaders {
  std::uint32_t program = 0;
  std::uint32_t vertex = 0;
  std::uint32_t fragment = 0;
  std::string error;
};
CompiledShaders compile_shaders(std::string_view fragment_text);
CompileResult link(const CompiledShaders& shaders);
// Deletes what compile_shaders made, for a caller that will not link it.
void discard(const CompiledShaders& shaders);

// compile() followed by one vertex array for the program.
std::variant<GlProgram, std::string> build_program(std::string_view fragment_text);

}  // namespace tunnel
}  // namespace miravel
