/*
 * Picks the tunnel program for a frame through the App's program cache. The program drawn last
 * stands in while the requested variant is not ready. A successful build is remembered with its
 * key, and a failed build's error text replaces it in the App.
 */
#include "app/tunnel_program.h"

#include "app/app.h"
#include "app/programs_ahead.h"
#include "selftest/screenshot.h"
#include "tunnel/tunnel_programs.h"

#include "embedded/tunnel.frag.h"

namespace miravel {

bool pick_tunnel_program(App& app, TunnelDraw& draw, double now) {
  const ProgramRequest request =
      tunnel_program_request(EMBED_tunnel_frag, tunnel_variant_of(draw), draw.cover != 0, PRIORITY_WAITED_FOR);
  // The variant drawn last stands in while it is still held.
  const auto* last = std::get_if<GlProgram>(&app.tunnel_program);
  const bool stand_in = last && last->program != 0 && app.programs.find(app.tunnel_program_key, now) != nullptr;
  const ProgramResult* built = app.programs.get(
      request, now, stand_in ? ProgramCache::IfMissing::go_without : ProgramCache::IfMissing::build_here);
  if (built == nullptr) {
    draw.program = last->program;
    draw.vertex_array = last->vertex_array;
    return true;
  }
  if (const auto* program = std::get_if<GlProgram>(built)) {
    draw.program = program->program;
    draw.vertex_array = program->vertex_array;
    // Kept with its key so later frames can stand it in.
    app.tunnel_program = *program;
    app.tunnel_program_key = request.key;
    return true;
  }
  app.tunnel_program = std::get<std::string>(*built);
  if (app.screenshot_path) {
    selftest::write_program_log(*app.screenshot_path, selftest::TUNNEL_PROGRAM_LOG_SUFFIX,
                                std::get<std::string>(*built));
  }
  return false;
}

}  // namespace miravel
