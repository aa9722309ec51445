#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <optional>
#include <utility>

#include "cosmos/cosmos_paint.h"
#include "cosmos/cosmos_shader.h"
#include "gl/program_use.h"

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
  CosmosSceneHashes h;
  h.scene = scene;
  h.seed = seed;
  const bool complete = draw_table_and_read_back(
      tables.framebuffer, tables.texture, COSMOS_HASH_COLUMNS, COSMOS_HASH_ROWS, program, vao,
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

// Scenes 19 and 23's values this frame: every item's, and where each lights.
struct SceneItems {
  std::int64_t scene = -1;
  CosmosMeteorUniforms meteors;
  CosmosFieldUniforms field;
  CosmosReaches reach{};
};

// None for other scenes, and when the hashes cannot be had (the meteors and
// small galaxies do not show then).
std::optional<SceneItems> scene_items(const CosmosDraw& d, GLuint program, GLuint vao, int stage, float width,
                                      float height) {
  SceneItems s;
  s.scene = stage == 2 ? d.uB : d.uA;
  if (!cosmos_scene_has_hashes(s.scene) || d.hash_tables == nullptr) return std::nullopt;
  const float seed = stage == 2 ? d.uSeedB : d.uSeedA;
  const CosmosSceneHashes* h = scene_hashes(*d.hash_tables, program, vao, s.scene, seed);
  if (h == nullptr) return std::nullopt;
  const float aspect = width / height;
  const float st = stage == 2 ? d.uTB : d.uTA;
  if (s.scene == 19) {
    s.meteors = cosmos_meteor_uniforms(*h, st, aspect);
    s.reach = cosmos_meteor_reach(s.meteors, cosmos_placement(width, height, d.uLung, d.uLungAmt, 1.0f));
  } else {
    s.field = cosmos_field_uniforms(*h, seed, aspect);
    s.reach = cosmos_field_reach(s.field, cosmos_placement(width, height, d.uLung, d.uLungAmt, cosmos_zoom(st)));
  }
  return s;
}

// The items of the mask, packed first, into the program in use.
void set_items(GLuint program, const SceneItems& s, std::uint32_t items, bool packed) {
  if (s.scene == 19) {
    const CosmosMeteorUniforms u = packed ? pack_meteors(s.meteors, items) : s.meteors;
    if (const GLint l = glGetUniformLocation(program, "uMeteorPath"); l >= 0) glUniform4fv(l, 12, u.path.data());
    if (const GLint l = glGetUniformLocation(program, "uMeteorLook"); l >= 0) glUniform4fv(l, 12, u.look.data());
    if (const GLint l = glGetUniformLocation(program, "uMeteorLen"); l >= 0) glUniform1fv(l, 12, u.length.data());
  } else {
    const CosmosFieldUniforms u = packed ? pack_field(s.field, items) : s.field;
    if (const GLint l = glGetUniformLocation(program, "uField"); l >= 0) glUniform4fv(l, 14, u.field.data());
    if (const GLint l = glGetUniformLocation(program, "uFieldRot"); l >= 0) glUniform2fv(l, 14, u.turn.data());
  }
}

// The frame's values every program of the stage takes; leaves it in use.
void set_frame_uniforms(const CosmosDraw& d, GLuint program, int stage, float width, float height) {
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
}

// Draws the tiles of the scene's items, each with the smallest program that
// holds the items lighting it (the scene's own where none is built).
// `program` already has the frame's values and every item.
void draw_item_tiles(const CosmosDraw& d, const SceneItems& s, const CosmosItemPrograms& fewer, GLuint program,
                     int stage, const gui::PixelBox& viewport) {
  unsigned built = 0;
  for (std::size_t k = 0; k < fewer.size(); ++k) built |= (fewer[k] != 0 ? 1u : 0u) << k;
  // The tiles cover what the viewport and the scissor box leave.
  int x0 = viewport.x, y0 = viewport.y, x1 = viewport.x + viewport.width, y1 = viewport.y + viewport.height;
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  GLint box[4] = {0, 0, 0, 0};
  if (scissor) {
    glGetIntegerv(GL_SCISSOR_BOX, box);
    x0 = std::max(x0, box[0]), y0 = std::max(y0, box[1]);
    x1 = std::min(x1, box[0] + box[2]), y1 = std::min(y1, box[1] + box[3]);
  }
  const float width = static_cast<float>(viewport.width), height = static_cast<float>(viewport.height);
  std::array<bool, COSMOS_ITEM_COUNTS.size()> ready{};
  glEnable(GL_SCISSOR_TEST);
  for (const CosmosTile& t : cosmos_tiles(x0, y0, x1 - x0, y1 - y0, s.reach)) {
    const int k = cosmos_items_program(std::popcount(t.items), built);
    if (k < 0) {
      glUseProgram(program);
    } else {
      const auto at = static_cast<std::size_t>(k);
      if (ready[at]) glUseProgram(fewer[at]);
      else set_frame_uniforms(d, fewer[at], stage, width, height);
      ready[at] = true;
      set_items(fewer[at], s, t.items, true);
    }
    glScissor(t.x, t.y, t.width, t.height);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  if (scissor) glScissor(box[0], box[1], box[2], box[3]);
  else glDisable(GL_SCISSOR_TEST);
}

// Stage 0: one scene, finished. 1: scene A unfinished into the float target.
// 2: this program's scene as B, mixed with the target's A, finished.
void draw_stage(const CosmosDraw& d, GLuint program, GLuint vao, int stage, const gui::PixelBox& viewport) {
  const float width = static_cast<float>(viewport.width), height = static_cast<float>(viewport.height);
  const std::optional<SceneItems> items = scene_items(d, program, vao, stage, width, height);
  set_frame_uniforms(d, program, stage, width, height);
  if (items) set_items(program, *items, ~0u, false);
  glDisable(GL_BLEND);
  // The driver compiles a program for the texture it samples, used or not:
  // the same (none) every time the outgoing picture is drawn.
  if (stage != 2) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  bind_vertex_array(vao);
  // A crossfade draws each scene with its own program.
  if (items && stage == 0 && std::any_of(d.items.begin(), d.items.end(), [](std::uint32_t p) { return p != 0; })) {
    draw_item_tiles(d, *items, d.items, program, stage, viewport);
    return;
  }
  glUseProgram(program);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Gives the float target at least the pixels up to the viewport's far corner,
// so gl_FragCoord addresses the same texel in both passes.
bool size_fade_target(CosmosFadeTarget& t, int width, int height) {
  if (t.framebuffer == 0 || t.texture == 0 || width <= 0 || height <= 0) return false;
  if (t.width == width && t.height == height) return true;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  define_bound_texture(ProgramUse::Texture::rgba16f_nearest, width, height, nullptr);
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

namespace {

using T = ProgramUse::Texture;
using F = ProgramUse::Target;
// Every stage reads the outgoing picture through uPrev on unit 0: nothing is
// bound there but while the incoming scene draws.
constexpr std::array<ProgramUse::Unit, ProgramUse::UNITS> UNBOUND{{{T::none, "uPrev"}, {}}};
constexpr ProgramUse ALONE{false, F::window, UNBOUND};
constexpr ProgramUse OUTGOING{false, F::rgba16f, UNBOUND};
constexpr ProgramUse INCOMING{false, F::window, {{{T::rgba16f_nearest, "uPrev"}, {}}}};
// Scenes with per-seed hashes draw their table of them by their own program
// the first time a seed shows.
constexpr ProgramUse HASH_TABLE{false, F::rgba32f, UNBOUND};

// items: the index into COSMOS_ITEM_COUNTS, -1 for the scene's own program.
ProgramRequest cosmos_request(std::uint64_t scene, int items, int priority, bool incoming) {
  ProgramRequest r;
  r.key = items < 0 ? cosmos_scene_key(scene) : cosmos_items_key(scene, static_cast<std::size_t>(items));
  r.priority = priority;
  const int count = items < 0 ? -1 : COSMOS_ITEM_COUNTS[static_cast<std::size_t>(items)];
  r.text = [scene, count] { return cosmos_scene_source(COSMOS_FRAG, scene, count); };
  // The programs of fewer items draw only alone (each use is code of its own).
  if (items >= 0) {
    r.uses = {ALONE};
    return r;
  }
  r.uses = cosmos_first_uses(scene, incoming);
  r.drawn_now = r.uses.size();
  if (incoming) r.uses.insert(r.uses.end(), {ALONE, OUTGOING});
  else r.uses.insert(r.uses.end(), {OUTGOING, INCOMING});
  return r;
}

}  // namespace

std::vector<ProgramUse> cosmos_first_uses(std::uint64_t scene, bool incoming) {
  std::vector<ProgramUse> uses{incoming ? INCOMING : ALONE};
  if (cosmos_scene_has_hashes(static_cast<std::int64_t>(scene))) uses.push_back(HASH_TABLE);
  return uses;
}

std::vector<ProgramUse> cosmos_outgoing_uses() { return {OUTGOING}; }

std::string cosmos_scene_key(std::uint64_t scene) { return "cosmos " + std::to_string(scene); }

std::string cosmos_items_key(std::uint64_t scene, std::size_t k) {
  return cosmos_scene_key(scene) + " items " + std::to_string(COSMOS_ITEM_COUNTS[k]);
}

ProgramRequest cosmos_scene_request(std::uint64_t scene, int priority, bool incoming) {
  return cosmos_request(scene, -1, priority, incoming);
}

ProgramRequest cosmos_items_request(std::uint64_t scene, std::size_t k, int priority) {
  return cosmos_request(scene, static_cast<int>(k), priority, false);
}

void take_cosmos_item_programs(ProgramCache& programs, CosmosDraw& d, double now, ProgramCache::IfMissing if_missing) {
  if (cosmos_scene_items(d.uA) == 0) return;
  for (std::size_t k = 0; k < d.items.size(); ++k) {
    const ProgramRequest request = cosmos_items_request(static_cast<std::uint64_t>(d.uA), k, PRIORITY_WAITED_FOR);
    const ProgramResult* found = programs.get(request, now, if_missing);
    if (const auto* p = found ? std::get_if<GlProgram>(found) : nullptr) d.items[k] = p->program;
  }
}

void make_fade_target(CosmosFadeTarget& t) {
  if (t.framebuffer == 0) glGenFramebuffers(1, &t.framebuffer);
  if (t.texture == 0) glGenTextures(1, &t.texture);
}

void cosmos_paint_callback(const CosmosDraw& d, const gui::PaintInfo& info) {
  if (cosmos_needs_b(d) && d.program_b != 0 && d.fade_target != nullptr &&
      size_fade_target(*d.fade_target, info.viewport.x + info.viewport.width, info.viewport.y + info.viewport.height)) {
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.fade_target->framebuffer);
    draw_stage(d, d.program, d.vertex_array, 1, info.viewport);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, d.fade_target->texture);
    draw_stage(d, d.program_b, d.vertex_array_b, 2, info.viewport);
    return;
  }
  draw_stage(d, d.program, d.vertex_array, 0, info.viewport);
}

void add_cosmos_paint(gui::Painter& painter, gui::Rect rect, CosmosDraw draw) {
  auto record = std::make_shared<const CosmosDraw>(std::move(draw));
  painter.paint_callback(rect, [record](gui::PaintInfo info) { cosmos_paint_callback(*record, info); });
}

void release_fade_target(CosmosFadeTarget& t) {
  if (t.texture == 0 || t.width == 0) return;
  {
    const KeptTextureUnit0 kept;
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 0, 0, 0, GL_RGBA, GL_FLOAT, nullptr);
  }
  t.width = 0;
  t.height = 0;
}

}  // namespace miravel
