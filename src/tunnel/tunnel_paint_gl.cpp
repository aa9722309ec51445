/*
 * Paints one tunnel frame with GL from a TunnelDraw record. The program is bound, and blending is
 * chosen by the cover flag. Every uniform is looked up by name and set only when the program has
 * it; a variant program may lack any of them, and their lookups return −1. One three-vertex
 * triangle is then drawn from the record's vertex array. add_tunnel_paint copies the record into
 * the callback's lambda, so the callback holds its own record.
 */
#include <epoxy/gl.h>

#include <algorithm>

#include "settings/names.h"
#include "tunnel/shader_hash.h"
#include "tunnel/tunnel_paint.h"

namespace miravel {
namespace {

// Looked up on every call; nothing is cached between frames or programs.
GLint loc(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

void set1f(GLuint program, const char* name, float v) {
  if (const GLint l = loc(program, name); l >= 0) glUniform1f(l, v);
}

void set1i(GLuint program, const char* name, int v) {
  if (const GLint l = loc(program, name); l >= 0) glUniform1i(l, v);
}

void set3f(GLuint program, const char* name, float x, float y, float z) {
  if (const GLint l = loc(program, name); l >= 0) glUniform3f(l, x, y, z);
}

void set_array(GLuint program, const char* name, const std::array<float, 64>& v) {
  if (const GLint l = loc(program, name); l >= 0) glUniform1fv(l, 64, v.data());
}

// glUniform1i takes a signed int, so values above INT_MAX are held at INT_MAX.
int saturating_int(std::uint64_t v) { return static_cast<int>(std::min<std::uint64_t>(v, 0x7FFFFFFF)); }

}  // namespace

void tunnel_paint_callback(const TunnelDraw& d, const gui::PaintInfo& info) {
  const float width = static_cast<float>(info.viewport.width);
  const float height = static_cast<float>(info.viewport.height);
  const GLuint p = d.program;
  glUseProgram(p);

  set1f(p, "uOpacity", d.opacity);
  set1i(p, "uCover", d.cover);
  // Cover 1 blends premultiplied colour over what is already drawn: src × 1 + dst × (1 − srcA).
  // Any other value draws opaque with blending off.
  if (d.cover == 1) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  set1i(p, "uWarpColor", saturating_int(d.warp_color));
  // Modes above 7 use entry 7, so the colour table needs at least eight entries.
  const auto& mono = WARP_MONO_COLORS[static_cast<std::size_t>(std::min<std::uint64_t>(d.warp_mono, 7))];
  set3f(p, "uWarpRgb", mono.r, mono.g, mono.b);
  set1f(p, "uWarpT", d.warp_t);
  set1f(p, "uWarpSwirl", d.warp_swirl);
  set1i(p, "uWaveOn", d.wave_on);
  set1i(p, "uWaveShape", static_cast<int>(std::min<std::uint32_t>(d.wave_shape, 0x7FFFFFFF)));
  set1f(p, "uWaveGain", d.wave_gain);
  set1f(p, "uLevel", d.level);
  set1f(p, "uPulse", d.pulse);
  // wave_on is the only gate on the four 64-value uploads.
  if (d.wave_on != 0) {
    // Uploaded only while the ring shows; otherwise the program keeps the last arrays.
    set_array(p, "uWaveL[0]", d.wave_l);
    set_array(p, "uWaveR[0]", d.wave_r);
    set_array(p, "uSpec[0]", d.spec);
    set_array(p, "uHist[0]", d.hist);
  }
  // The viewport's size in pixels, as the paint info gives it.
  if (const GLint l = loc(p, "uRes"); l >= 0) glUniform2f(l, width, height);
  set1i(p, "uStyle", saturating_int(d.style));
  // The same derivation the variant choice uses, so the counts match the compiled variant.
  const TunnelSceneUniforms scene = tunnel_scene_uniforms(d);
  set1i(p, "uSceneN", scene.scene_n);
  set1i(p, "uKindN", scene.kind_n);
  // All six slots are uploaded; slots past kind_n hold 0.
  if (const GLint l = loc(p, "uKinds"); l >= 0) glUniform1iv(l, 6, scene.kinds.data());
  // The scenery brightness already carries the end fade; 1.3 scales it once more here.
  set1f(p, "uSceneGain", 1.3f * d.scenery_brightness);
  set1f(p, "uT", d.t);
  set1f(p, "uSeed", d.seed);
  set1f(p, "uZoom", d.zoom);
  set1f(p, "uCore", d.core);
  set1f(p, "uRays", d.rays);
  set1f(p, "uFlood", d.flood);
  set1f(p, "uSpark", d.spark);
  set1f(p, "uArc", d.arc);
  set1f(p, "uDir", d.dir);
  set1f(p, "uTwist", d.twist);
  set1f(p, "uArms", d.arms);
  set1f(p, "uWarmArms", d.warm_arms);
  set1f(p, "uRayN", d.ray_n);
  set3f(p, "uBlue", d.blue[0], d.blue[1], d.blue[2]);
  set3f(p, "uWarm", d.warm[0], d.warm[1], d.warm[2]);
  // The same for every pixel: computed here once instead of per pixel.
  if (const GLint l = loc(p, "uArcHash"); l >= 0) glUniform4fv(l, 6, arc_hashes(d.seed).data());

  glBindVertexArray(d.vertex_array);
  // Three vertices make the one triangle that covers the viewport.
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void add_tunnel_paint(gui::Painter& painter, gui::Rect rect, const TunnelDraw& draw) {
  painter.paint_callback(rect, [draw](const gui::PaintInfo& info) {
    const gui::PaintInfo copy = info;
    tunnel_paint_callback(draw, copy);
  });
}

void draw_tunnel_error(gui::Painter& painter, gui::Rect content, std::string_view text, ImFont* font) {
  // The text is centred on the content rect's centre in the fixed 16-point size and colour.
  painter.text_centered(font, 16.0f, content.center(), gui::rgb(255, 170, 150), text);
}

}  // namespace miravel
