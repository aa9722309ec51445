#include "app/cosmos_step.h"

#include "app/app.h"
#include "app/programs_ahead.h"
#include "cosmos/cosmos_paint.h"

namespace miravel {

std::variant<GlProgram, std::string> build_cosmos_at_startup(App& app, bool have_gl) {
  if (!have_gl) return std::string(NO_OPENGL_COSMOS_TEXT);
  make_fade_target(app.cosmos_targets.fade_target);
  // A background that starts off is built ahead, for when it is switched on.
  const ProgramResult* r =
      app.programs.get(cosmos_scene_request(app.cosmos.current, PRIORITY_WAITED_FOR), 0.0,
                       app.cosmos.enabled ? ProgramCache::IfMissing::build_here : ProgramCache::IfMissing::go_without);
  if (r == nullptr) return GlProgram{};
  return *r;
}

bool add_cosmos_background(App& app, gui::Painter& painter, gui::Rect rect, double now) {
  if (!app.cosmos.enabled || !std::holds_alternative<GlProgram>(app.cosmos_program)) {
    release_fade_target(app.cosmos_targets.fade_target);
    return false;
  }
  CosmosDraw d = make_cosmos_draw(app.cosmos, app.breath, now);
  if (!cosmos_needs_b(d)) release_fade_target(app.cosmos_targets.fade_target);
  // Only the very first frame waits for a build; later ones go on without
  // the background (or the crossfade) until it is built.
  const ProgramCache::IfMissing if_missing =
      app.frame_counter <= 1 ? ProgramCache::IfMissing::build_here : ProgramCache::IfMissing::go_without;
  const auto scene_program = [&](std::uint64_t scene, bool incoming) {
    return app.programs.get(cosmos_scene_request(scene, PRIORITY_WAITED_FOR, incoming), now, if_missing);
  };
  const ProgramResult* a = scene_program(app.cosmos.current, false);
  if (a == nullptr) return false;  // shows once built (wished for ahead)
  if (const auto* error = std::get_if<std::string>(a)) {
    app.cosmos_program = *error;
    return false;
  }
  const GlProgram pa = std::get<GlProgram>(*a);
  d.program = pa.program;
  d.vertex_array = pa.vertex_array;
  d.hash_tables = &app.cosmos_targets.hash_tables;
  // Scene 19 or 23's programs of fewer items only make it cheaper: taken
  // once they draw without a stall (they are wished for ahead); only a
  // screenshot waits for them.
  take_cosmos_item_programs(
      app.programs, d, now,
      app.screenshot_mode() ? ProgramCache::IfMissing::build_here : ProgramCache::IfMissing::skip);
  if (cosmos_needs_b(d)) {
    const ProgramResult* b = scene_program(app.cosmos.next, true);
    if (const auto* error = b ? std::get_if<std::string>(b) : nullptr) {
      app.cosmos_program = *error;
      return false;
    }
    if (b != nullptr) {
      const GlProgram pb = std::get<GlProgram>(*b);
      d.program_b = pb.program;
      d.vertex_array_b = pb.vertex_array;
      d.fade_target = &app.cosmos_targets.fade_target;
    }
  }
  add_cosmos_paint(painter, rect, d);
  return true;
}

}  // namespace miravel
