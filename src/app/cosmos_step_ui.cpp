#include "app/cosmos_step.h"

#include "app/app.h"
#include "app/programs_ahead.h"
#include "cosmos/cosmos_paint.h"

namespace miravel {

std::variant<GlProgram, std::string> build_cosmos_at_startup(App& app, bool have_gl) {
  if (!have_gl) return std::string(NO_OPENGL_COSMOS_TEXT);
  make_fade_target(app.cosmos_programs.fade_target);
  if (app.programs.has_builder() && !app.cosmos.enabled) return GlProgram{};
  return app.programs.build_now(cosmos_scene_request(app.cosmos.current, PRIORITY_NOW), 0.0);
}

bool add_cosmos_background(App& app, gui::Painter& painter, gui::Rect rect, double now) {
  if (!app.cosmos.enabled || !std::holds_alternative<GlProgram>(app.cosmos_program)) {
    release_fade_target(app.cosmos_programs.fade_target);
    return false;
  }
  CosmosDraw d = make_cosmos_draw(app.cosmos, app.breath, now);
  if (!cosmos_needs_b(d)) release_fade_target(app.cosmos_programs.fade_target);
  // Only the very first frame (or a run without a builder) waits for a build.
  const bool may_build_now = !app.programs.has_builder() || app.frame_counter <= 1;
  const auto scene_program = [&](std::uint64_t scene) -> const ProgramResult* {
    const ProgramRequest request = cosmos_scene_request(scene, PRIORITY_NOW);
    const ProgramResult* found = app.programs.find(request.key, now);
    if (!found && may_build_now) found = &app.programs.build_now(request, now);
    return found;
  };
  const ProgramResult* a = scene_program(app.cosmos.current);
  if (a == nullptr) return false;  // shows once built (wished for ahead)
  if (const auto* error = std::get_if<std::string>(a)) {
    app.cosmos_program = *error;
    return false;
  }
  const GlProgram pa = std::get<GlProgram>(*a);
  d.program = pa.program;
  d.vertex_array = pa.vertex_array;
  d.hash_tables = &app.cosmos_programs.hash_tables;
  // Scene 19 or 23's programs of fewer items, once ready to draw without
  // waiting; without a builder only a screenshot waits for them.
  const std::uint64_t scene = app.cosmos.current;
  if (cosmos_scene_items(static_cast<std::int64_t>(scene)) > 0 && (app.programs.has_builder() || app.screenshot_mode())) {
    for (std::size_t k = 0; k < d.items.size(); ++k) {
      const ProgramRequest request = cosmos_items_request(scene, k, PRIORITY_NOW);
      const ProgramResult* found = nullptr;
      if (!app.programs.has_builder()) found = &app.programs.build_now(request, now);
      else if (app.programs.settled(request.key, now)) found = app.programs.find(request.key, now);
      if (const auto* p = found ? std::get_if<GlProgram>(found) : nullptr) d.items[k] = p->program;
    }
  }
  if (cosmos_needs_b(d)) {
    const ProgramResult* b = scene_program(app.cosmos.next);
    if (const auto* error = b ? std::get_if<std::string>(b) : nullptr) {
      app.cosmos_program = *error;
      return false;
    }
    if (b != nullptr) {
      const GlProgram pb = std::get<GlProgram>(*b);
      d.program_b = pb.program;
      d.vertex_array_b = pb.vertex_array;
      d.fade_target = &app.cosmos_programs.fade_target;
    }
  }
  add_cosmos_paint(painter, rect, d);
  return true;
}

}  // namespace miravel
