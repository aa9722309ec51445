#include "app/programs_ahead.h"

#include <algorithm>

#include "app/app.h"
#include "app/shortcuts.h"
#include "breath/breath_coupling.h"
#include "cosmos/cosmos_paint.h"
#include "cosmos/rotation.h"
#include "exitview/exit_programs.h"
#include "exitview/exit_sequence.h"
#include "exitview/exit_variant.h"
#include "selftest/screenshot.h"
#include "tunnel/tunnel_arc.h"
#include "tunnel/tunnel_programs.h"

#include "embedded/exit.frag.h"
#include "embedded/tunnel.frag.h"

namespace miravel {

namespace {

void want_tunnel(App& app, const TunnelFrameInputs& t, int priority) {
  const TunnelDraw d = make_tunnel_draw(t);
  app.programs.want(tunnel_program_request(EMBED_tunnel_frag, tunnel_variant_of(d), d.cover != 0, priority));
}

// The journey reaches these within a minute or so: worth having ready.
constexpr float JOURNEY_AHEAD_SECONDS = 60.0f;

// The journey's next variant, when it comes within a minute or so: the arc
// just past its next keyframe (the flood and sparks begin after the first
// third), or at the end. The one after is built once this one is reached.
void want_journey_ahead(App& app, TunnelFrameInputs t, float progress, int priority) {
  const std::optional<float> breath = tunnel_breath_level(app.breath);
  for (const float q : {1.0f / 3.0f + 0.02f, 2.0f / 3.0f + 0.02f, 1.0f}) {
    if (q <= progress) continue;
    if ((q - progress) * app.journey.length > JOURNEY_AHEAD_SECONDS) return;
    apply_arc(t, tunnel_arc_at(q, breath));
    want_tunnel(app, t, priority);
    return;
  }
}

// How long after 疏密 last moved its neighbours stay wanted.
constexpr double DENSITY_STILL_SECONDS = 2.0;

void want_scenery_neighbours(App& app, TunnelFrameInputs t, int priority, double now) {
  if (!t.scenery_enabled) return;
  const float density = t.scenery_density;
  if (density != app.ahead_density) {
    if (app.ahead_density >= 0.0f) app.density_moved_at = now;
    app.ahead_density = density;
  }
  if (now - app.density_moved_at > DENSITY_STILL_SECONDS) return;
  for (const float step : {-0.25f, 0.25f}) {
    t.scenery_density = std::clamp(density + step, 0.25f, 2.5f);
    want_tunnel(app, t, priority);
  }
}

void want_tunnel_ahead(App& app, const TunnelFrameInputs& now_inputs, float progress, double now) {
  TunnelFrameInputs next_style = now_inputs;
  next_style.style = style_after(now_inputs.style);
  want_tunnel(app, next_style, PRIORITY_NEXT_STYLE);
  want_journey_ahead(app, now_inputs, progress, PRIORITY_JOURNEY);
  want_scenery_neighbours(app, now_inputs, PRIORITY_JOURNEY, now);
}

void want_cosmos_ahead(App& app, double now) {
  const CosmosSettings& c = app.cosmos;
  if (!c.enabled) {
    // Ready for the moment the background is switched on.
    app.programs.want(cosmos_scene_request(c.current, PRIORITY_REST));
  } else {
    app.programs.want(cosmos_scene_request(c.current, PRIORITY_WAITED_FOR));
    // During a crossfade the incoming scene is drawn now, and the one after
    // it waits until the outgoing one is gone (a third scene's programs would
    // be held for the whole fade); otherwise the next one.
    const std::vector<std::uint64_t> upcoming = cosmos::upcoming_scenes(c, 1);
    const int priority = c.fade >= 0.0f ? PRIORITY_WAITED_FOR : PRIORITY_NEXT_SCENE;
    for (const std::uint64_t scene : upcoming) app.programs.want(cosmos_scene_request(scene, priority, true));
    // The programs of fewer meteors or galaxies of the scenes drawn now only
    // make them cheaper: after the next scene, and only while they show.
    for (const std::uint64_t scene : {c.current, c.fade >= 0.0f ? c.next : c.current}) {
      if (cosmos_scene_items(static_cast<std::int64_t>(scene)) == 0) continue;
      for (std::size_t k = 0; k < COSMOS_ITEM_COUNTS.size(); ++k) {
        app.programs.want(cosmos_items_request(scene, k, PRIORITY_NEXT_SCENE));
      }
    }
  }
  // A scene that failed to build shows its text in the panel, as at start-up.
  if (const ProgramResult* r = app.programs.find(cosmos_scene_key(c.current), now)) {
    if (const auto* error = std::get_if<std::string>(r)) app.cosmos_program = *error;
  }
}

ProgramRequest exit_request(ExitVariant v, int priority) { return exit_program_request(EMBED_exit_frag, v, priority); }

// The exit picture's variants: the plain picture (while its effects are
// still at 0), the picture with every effect, and the table the effects read.
void want_exit_ahead(App& app, float progress) {
  if (!app.journey.end && (EXIT_SHOWS_FROM_PROGRESS - progress) * app.journey.length > JOURNEY_AHEAD_SECONDS) return;
  const int priority = progress >= 0.5f ? PRIORITY_JOURNEY : PRIORITY_LATER;
  for (const ExitVariant v :
       {exit_variant_of(0.0f, 0.0f, false), exit_variant_of(1.0f, 1.0f, false), EXIT_TABLE_VARIANT}) {
    app.programs.want(exit_request(v, priority));
  }
}

}  // namespace

void want_programs_ahead(App& app, const TunnelFrameInputs& tunnel, float progress, double now) {
  if (!app.screenshot_mode()) {
    if (std::holds_alternative<GlProgram>(app.cosmos_program)) want_cosmos_ahead(app, now);
    if (std::holds_alternative<GlProgram>(app.tunnel_program)) want_tunnel_ahead(app, tunnel, progress, now);
    if (app.exit_scenery_on && app.exit_programs_on) want_exit_ahead(app, progress);
  }
  app.programs.end_frame(now);
}

const GlProgram* find_exit_program(App& app, ExitVariant v, double now) {
  if (!app.exit_programs_on) return nullptr;
  // Built at once by the builder; the picture shows plain meanwhile.
  const std::size_t builds_here = app.programs.sync_build_count();
  const ProgramResult* r =
      app.programs.get(exit_request(v, PRIORITY_WAITED_FOR), now, ProgramCache::IfMissing::go_without);
  if (r == nullptr) return nullptr;
  const bool built_here = app.programs.sync_build_count() != builds_here;
  if (const auto* error = std::get_if<std::string>(r); error && built_here && app.screenshot_path) {
    selftest::write_program_log(*app.screenshot_path, selftest::EXIT_PROGRAM_LOG_SUFFIX, *error);
  }
  return std::get_if<GlProgram>(r);
}

bool cosmos_next_ready(App& app, double now) {
  // Both scenes of the crossfade draw without loading code: the incoming
  // one, and the outgoing one into the float picture.
  const CosmosSettings& c = app.cosmos;
  return app.programs.ready_to_draw(cosmos_scene_key(c.next), cosmos_first_uses(c.next, true), now) &&
         app.programs.ready_to_draw(cosmos_scene_key(c.current), cosmos_outgoing_uses(), now);
}

}  // namespace miravel
