#include "app/tunnel_program.h"

#include "app/app.h"
#include "selftest/screenshot.h"

namespace miravel {

bool pick_tunnel_program(App& app, TunnelDraw& draw) {
  const auto& built = app.tunnel_programs.get(tunnel_variant_of(draw));
  if (const auto* program = std::get_if<GlProgram>(&built)) {
    draw.program = program->program;
    draw.vertex_array = program->vertex_array;
    app.tunnel_program = *program;
    return true;
  }
  app.tunnel_program = std::get<std::string>(built);
  if (app.screenshot_path) {
    selftest::write_program_log(*app.screenshot_path, selftest::TUNNEL_PROGRAM_LOG_SUFFIX,
                                std::get<std::string>(built));
  }
  return false;
}

const GlProgram* pick_exit_program(App& app, ExitVariant v) {
  if (!app.exit_programs.has_source()) return nullptr;
  const std::size_t before = app.exit_programs.built_count();
  const auto& built = app.exit_programs.get(v);
  if (const auto* program = std::get_if<GlProgram>(&built)) return program;
  if (app.screenshot_path && app.exit_programs.built_count() != before) {
    selftest::write_program_log(*app.screenshot_path, selftest::EXIT_PROGRAM_LOG_SUFFIX, std::get<std::string>(built));
  }
  return nullptr;
}

}  // namespace miravel
