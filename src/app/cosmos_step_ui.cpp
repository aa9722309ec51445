#include "app/cosmos_step.h"

#include "app/app.h"
#include "cosmos/cosmos_paint.h"

namespace miravel {

std::variant<GlProgram, std::string> build_cosmos_at_startup(bool have_gl, const CosmosSettings& cosmos,
                                                             CosmosPrograms& programs) {
  if (!have_gl) return std::string(NO_OPENGL_COSMOS_TEXT);
  return ensure_cosmos_scene(programs, cosmos.current);
}

bool add_cosmos_background(App& app, gui::Painter& painter, gui::Rect rect, double now) {
  if (!app.cosmos.enabled || !std::holds_alternative<GlProgram>(app.cosmos_program)) return false;
  CosmosDraw d = make_cosmos_draw(app.cosmos, app.breath, now);
  auto a = ensure_cosmos_scene(app.cosmos_programs, app.cosmos.current);
  if (const auto* error = std::get_if<std::string>(&a)) {
    app.cosmos_program = *error;
    return false;
  }
  const GlProgram pa = std::get<GlProgram>(a);
  d.program = pa.program;
  d.vertex_array = pa.vertex_array;
  d.hash_tables = &app.cosmos_programs.hash_tables;
  if (cosmos_needs_b(d)) {
    auto b = ensure_cosmos_scene(app.cosmos_programs, app.cosmos.next);
    if (const auto* error = std::get_if<std::string>(&b)) {
      app.cosmos_program = *error;
      return false;
    }
    const GlProgram pb = std::get<GlProgram>(b);
    d.program_b = pb.program;
    d.vertex_array_b = pb.vertex_array;
    d.fade_target = &app.cosmos_programs.fade_target;
  }
  add_cosmos_paint(painter, rect, d);
  return true;
}

}  // namespace miravel
