#include <algorithm>
#include <string_view>
#include <utility>

#include <imgui.h>

#include "app/app.h"
#include "app/launch_settings.h"
#include "selftest/screenshot.h"
#include "settings/schema.h"

#if __has_include("embedded/tunnel.frag.h")
#include "embedded/tunnel.frag.h"
#define MIRAVEL_HAVE_TUNNEL_FRAG 1
#endif
#if __has_include("embedded/exit.frag.h")
#include "embedded/exit.frag.h"
#define MIRAVEL_HAVE_EXIT_FRAG 1
#endif
#if __has_include("embedded/cosmos.frag.h")
#include "embedded/cosmos.frag.h"
#define MIRAVEL_HAVE_COSMOS_FRAG 1
#endif

namespace miravel {

namespace {

// Builds one picture's program, or keeps why it failed. A picture whose shader
// is not part of this build keeps an empty text: it draws nothing and logs nothing.
std::variant<GlProgram, std::string> build_picture(bool have_gl, [[maybe_unused]] std::string_view source,
                                                   bool have_source, std::string_view no_gl_text) {
  if (!have_gl) return std::string(no_gl_text);
  if (!have_source) return std::string();
  return tunnel::build_program(source);
}

void log_failure(const App& app, const std::variant<GlProgram, std::string>& built, std::string_view suffix) {
  if (!app.screenshot_path) return;
  if (const auto* error = std::get_if<std::string>(&built); error && !error->empty()) {
    selftest::write_program_log(*app.screenshot_path, suffix, *error);
  }
}

}  // namespace

std::unique_ptr<gui::App> create_app(gui::CreationContext& context, LaunchOptions o) {
  auto app = std::make_unique<App>();
  App& a = *app;
  a.screenshot_path = o.shot;
  const bool have_gl = context.gl_context != nullptr;

  // 1. Fonts and look.
  ImGui::StyleColorsDark();

  // 2. Exit-picture and tunnel programs.
#ifdef MIRAVEL_HAVE_EXIT_FRAG
  const auto exit_built = build_picture(have_gl, EMBED_exit_frag, true, "");
#else
  const auto exit_built = build_picture(have_gl, {}, false, "");
#endif
  if (const auto* p = std::get_if<GlProgram>(&exit_built)) {
    a.exit_program = p->program;
    a.exit_vertex_array = p->vertex_array;
  } else if (have_gl) {  // without GL nothing is written for the exit picture
    log_failure(a, exit_built, selftest::EXIT_PROGRAM_LOG_SUFFIX);
  }
#ifdef MIRAVEL_HAVE_TUNNEL_FRAG
  a.tunnel_program = build_picture(have_gl, EMBED_tunnel_frag, true, NO_OPENGL_TEXT);
#else
  a.tunnel_program = build_picture(have_gl, {}, false, NO_OPENGL_TEXT);
#endif
  log_failure(a, a.tunnel_program, selftest::TUNNEL_PROGRAM_LOG_SUFFIX);

  // 3. Settings document: none in screenshot mode, so nothing is read or saved.
  if (!a.screenshot_mode()) a.settings = IniDoc::load();
  const IniScope scope{&a.settings, std::nullopt};

  // 4. Keys of 通道.
  const ChannelKeys keys = read_channel_keys(scope, o, &random_channel_number);
  a.channel_number = keys.channel_number;
  a.style = keys.style;
  a.spin = keys.spin;
  a.pinned = keys.pinned;

  // 5. Section readers, each followed by its overrides.
  // 5.5 Cosmic-background program.
#ifdef MIRAVEL_HAVE_COSMOS_FRAG
  a.cosmos_program = build_picture(have_gl, EMBED_cosmos_frag, true, NO_OPENGL_COSMOS_TEXT);
#else
  a.cosmos_program = build_picture(have_gl, {}, false, NO_OPENGL_COSMOS_TEXT);
#endif
  log_failure(a, a.cosmos_program, selftest::COSMOS_PROGRAM_LOG_SUFFIX);
  // 5.7 Channel look.
  a.channel_look = ChannelLook::from_channel(a.channel_number);
  // 5.8 Travel.
  a.travel.tunnel_time = o.t.value_or(20.0);
  a.travel.warp_distance = static_cast<double>(a.warp_speed) * a.travel.tunnel_time;
  // 5.9 Journey running.
  a.journey.running = o.autostart ? 1 : 0;
  // 5.12 Audio state (the thread starts later, when something should sound).
  a.audio = AudioShared::create();
  // 5.13 Exit scenery.
  if (o.exitpic) {
    a.exit_scenery_on = 1;
    a.exit_file = *o.exitpic;
  } else {
    a.exit_scenery_on = scope.get("出口風光", "enabled") == std::optional<std::string>("1") ? 1 : 0;
    a.exit_file = scope.get("出口風光", "file").value_or("");
  }

  // 6. Remaining overrides.
  a.panel_tab = std::min<std::uint64_t>(o.tab.value_or(0), 3);
  a.screenshot_end_offset = o.endt;
  a.screenshot_progress = o.p;
  a.screenshot_panel = o.panel ? 1 : 0;

  // 7. Limits of the assembled record.
  a.journey.length = limit_journey_length(keys.seconds);
  a.flow_speed = limit_flow_speed(keys.flow);

  return app;
}

}  // namespace miravel
