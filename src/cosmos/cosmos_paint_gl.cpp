#include <epoxy/gl.h>

#include <memory>
#include <utility>

#include "cosmos/cosmos_paint.h"
#include "cosmos/cosmos_shader.h"

namespace miravel {
namespace {

void set1f(GLuint program, const char* name, float v) {
  if (const GLint l = glGetUniformLocation(program, name); l >= 0) glUniform1f(l, v);
}

void set1i(GLuint program, const char* name, int v) {
  if (const GLint l = glGetUniformLocation(program, name); l >= 0) glUniform1i(l, v);
}

// The hashes of the scene's seed, drawn by its program in stage 3 into the
// float table and read back the first time the seed shows; none when the
// table cannot be made.
const CosmosSceneHashes* scene_hashes(CosmosHashTables& tables, GLuint program, GLuint vao, std::int64_t scene,
                                      float seed) {
  for (const CosmosSceneHashes& h : tables.kept) {
    if (h.scene == scene && h.seed == seed) return &h;
  }
  if (tables.texture == 0) glGenTextures(1, &tables.texture);
  if (tables.framebuffer == 0) glGenFramebuffers(1, &tables.framebuffer);
  if (tables.texture == 0 || tables.framebuffer == 0) return nullptr;
  GLint texture = 0, active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glBindTexture(GL_TEXTURE_2D, tables.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, COSMOS_HASH_COLUMNS, COSMOS_HASH_ROWS, 0, GL_RGBA, GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glActiveTexture(static_cast<GLenum>(active));
  CosmosSceneHashes h;
  h.scene = scene;
  h.seed = seed;
  const bool complete = draw_and_read_back(tables.framebuffer, tables.texture, COSMOS_HASH_COLUMNS, COSMOS_HASH_ROWS,
                                           program, vao,
                                           [program, seed] {
                                             set1i(program, "uStage", 3);
                                             set1f(program, "uSeedA", seed);
                                           },
                                           h.values.data());
  if (!complete) return nullptr;
  // The shown and the next scene's seeds, and a little more, are kept.
  if (tables.kept.size() >= 4) tables.kept.erase(tables.kept.begin());
  tables.kept.push_back(h);
  return &tables.kept.back();
}

// Scenes 19 and 23: this frame's meteors or small galaxies.
void set_scene_values(const CosmosDraw& d, GLuint program, GLuint vao, int stage, float width, float height) {
  const std::int64_t scene = stage == 2 ? d.uB : d.uA;
  if (!cosmos_scene_has_hashes(scene) || d.hash_tables == nullptr) return;
  const float seed = stage == 2 ? d.uSeedB : d.uSeedA;
  const CosmosSceneHashes* h = scene_hashes(*d.hash_tables, program, vao, scene, seed);
  if (h == nullptr) return;
  glUseProgram(program);
  const float aspect = width / height;
  if (scene == 19) {
    const CosmosMeteorUniforms u = cosmos_meteor_uniforms(*h, stage == 2 ? d.uTB : d.uTA, aspect);
    if (const GLint l = glGetUniformLocation(program, "uMeteorPath"); l >= 0) glUniform4fv(l, 12, u.path.data());
    if (const GLint l = glGetUniformLocation(program, "uMeteorLook"); l >= 0) glUniform4fv(l, 12, u.look.data());
    if (const GLint l = glGetUniformLocation(program, "uMeteorLen"); l >= 0) glUniform1fv(l, 12, u.length.data());
  } else {
    const CosmosFieldUniforms u = cosmos_field_uniforms(*h, seed, aspect);
    if (const GLint l = glGetUniformLocation(program, "uField"); l >= 0) glUniform4fv(l, 14, u.field.data());
    if (const GLint l = glGetUniformLocation(program, "uFieldRot"); l >= 0) glUniform2fv(l, 14, u.turn.data());
  }
}

// Stage 0: one scene, finished. 1: scene A unfinished into the float target.
// 2: this program's scene as B, mixed with the target's A, finished.
void draw_stage(const CosmosDraw& d, GLuint program, GLuint vao, int stage, float width, float height) {
  set_scene_values(d, program, vao, stage, width, height);
  glUseProgram(program);
  if (const GLint l = glGetUniformLocation(program, "uRes"); l >= 0) glUniform2f(l, width, height);
  set1f(program, "uT", d.uT);
  set1i(program, "uA", d.uA);
  set1i(program, "uB", d.uB);
  set1f(program, "uSeedA", d.uSeedA);
  set1f(program, "uSeedB", d.uSeedB);
  set1f(program, "uTA", d.uTA);
  set1f(program, "uTB", d.uTB);
  set1f(program, "uMix", d.uMix);
  set1f(program, "uBright", d.uBright);
  set1f(program, "uLung", d.uLung);
  set1f(program, "uLungAmt", d.uLungAmt);
  set1i(program, "uStage", stage);
  set1i(program, "uPrev", 0);
  glDisable(GL_BLEND);
  // The driver compiles a program for the texture it samples, used or not:
  // the same (none) every time the outgoing picture is drawn.
  if (stage != 2) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  bind_vertex_array(vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Gives the float target at least the pixels up to the viewport's far corner,
// so gl_FragCoord addresses the same texel in both passes.
bool size_fade_target(CosmosFadeTarget& t, int width, int height) {
  if (t.framebuffer == 0 || t.texture == 0 || width <= 0 || height <= 0) return false;
  if (t.width == width && t.height == height) return true;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  GLint previous = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (!complete) return false;
  t.width = width;
  t.height = height;
  return true;
}

}  // namespace

std::variant<GlProgram, std::string> build_cosmos_scene_program(std::uint64_t scene) {
  return tunnel::build_program(cosmos_scene_source(COSMOS_FRAG, scene));
}

std::string cosmos_scene_key(std::uint64_t scene) { return "cosmos " + std::to_string(scene); }

ProgramRequest cosmos_scene_request(std::uint64_t scene, int priority) {
  ProgramRequest r;
  r.key = cosmos_scene_key(scene);
  r.priority = priority;
  r.text = [scene] { return cosmos_scene_source(COSMOS_FRAG, scene); };
  using T = ProgramUse::Texture;
  using F = ProgramUse::Target;
  // Alone, as the outgoing scene into the float picture, as the incoming one;
  // scenes with per-seed hashes also draw their table of them.
  r.uses = {{false, F::window, T::none}, {false, F::rgba16f, T::none}, {false, F::window, T::rgba16f_nearest}};
  if (cosmos_scene_has_hashes(static_cast<std::int64_t>(scene))) r.uses.push_back({false, F::rgba32f, T::none});
  return r;
}

void make_fade_target(CosmosFadeTarget& t) {
  if (t.framebuffer == 0) glGenFramebuffers(1, &t.framebuffer);
  if (t.texture == 0) glGenTextures(1, &t.texture);
}

std::variant<GlProgram, std::string> ensure_cosmos_scene(CosmosPrograms& programs, std::uint64_t scene) {
  if (scene >= programs.scenes.size()) scene = programs.scenes.size() - 1;
  GlProgram& slot = programs.scenes[scene];
  if (slot.program != 0) return slot;
  auto built = build_cosmos_scene_program(scene);
  if (const auto* p = std::get_if<GlProgram>(&built)) {
    slot = *p;
    make_fade_target(programs.fade_target);
  }
  return built;
}

void cosmos_paint_callback(const CosmosDraw& d, const gui::PaintInfo& info) {
  const float width = static_cast<float>(info.viewport.width);
  const float height = static_cast<float>(info.viewport.height);
  if (cosmos_needs_b(d) && d.program_b != 0 && d.fade_target != nullptr &&
      size_fade_target(*d.fade_target, info.viewport.x + info.viewport.width,
                       info.viewport.y + info.viewport.height)) {
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.fade_target->framebuffer);
    draw_stage(d, d.program, d.vertex_array, 1, width, height);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, d.fade_target->texture);
    draw_stage(d, d.program_b, d.vertex_array_b, 2, width, height);
    return;
  }
  draw_stage(d, d.program, d.vertex_array, 0, width, height);
}

void add_cosmos_paint(gui::Painter& painter, gui::Rect rect, CosmosDraw draw) {
  auto record = std::make_shared<const CosmosDraw>(std::move(draw));
  painter.paint_callback(rect, [record](gui::PaintInfo info) { cosmos_paint_callback(*record, info); });
}

void release_fade_target(CosmosFadeTarget& t) {
  if (t.texture == 0 || t.width == 0) return;
  GLint texture = 0, active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 0, 0, 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glActiveTexture(static_cast<GLenum>(active));
  t.width = 0;
  t.height = 0;
}

}  // namespace miravel
