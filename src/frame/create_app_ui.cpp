#include <algorithm>
#include <string_view>
#include <utility>

#include <imgui.h>

#include "app/app.h"
#include "app/cosmos_step.h"
#include "app/launch_settings.h"
#include "app/programs_ahead.h"
#include "panel/quick_presets.h"
#include "platform/ui/fonts.h"
#include "selftest/screenshot.h"
#include "settings/readers.h"
#include "settings/schema.h"

namespace miravel {

namespace {

float clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;  // NaN too
  return v > 1.0f ? 1.0f : v;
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
  fonts::install_fonts(context, fonts::platform_font_definitions());
  ImGui::StyleColorsDark();

  // 2. Exit-picture and tunnel programs. Outside screenshot mode a builder
  // thread with a second GL context builds programs ahead of their frames;
  // without one (or without GL) everything is built here as it is needed.
  if (have_gl && !a.screenshot_mode() && context.runner != nullptr) {
    // Two threads: one for what a frame waits for, one for what may show later.
    auto waited_for = context.runner->create_shared_gl_context();
    auto later = waited_for ? context.runner->create_shared_gl_context() : nullptr;
    a.programs.start_builder(std::move(waited_for), std::move(later));
  }
  // The exit picture draws with one program variant per set of effects, each
  // built ahead or when first shown; without GL none is, and nothing is written.
  a.exit_programs_on = have_gl;
  // The tunnel draws with one program variant per style and optional layers;
  // the first frame builds the starting one.
  if (have_gl) a.tunnel_program = GlProgram{};
  else a.tunnel_program = std::string(NO_OPENGL_TEXT);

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
  a.ring_wave = read_ring_wave_settings(scope);

  a.breath = read_breath_settings(scope);
  if (o.breathbg) a.breath.background = std::min<std::uint64_t>(*o.breathbg, 2);
  if (o.breathpat) a.breath.pattern = std::min<std::uint64_t>(*o.breathpat, 5);
  if (o.breath) {
    a.breath.enabled = true;
    a.breath.running = true;
    a.breath.elapsed = *o.breath;
  }
  if (o.orbclear) a.breath.orb_transparency = clamp01(*o.orbclear);

  a.cosmos = read_cosmos_settings(scope);
  if (o.cosmos) {
    a.cosmos.enabled = true;
    a.cosmos.mode = 2;  // 固定
    a.cosmos.fixed = std::min<std::uint64_t>(*o.cosmos, 25);
    a.cosmos.current = a.cosmos.fixed;
    a.cosmos.scene_time = o.cosmost.value_or(20.0);
    a.cosmos.seed_a = 3.0f;
    a.cosmos.fade = -1.0f;
  }
  if (o.clear) a.cosmos.tunnel_transparency = clamp01(*o.clear);

  a.flying_chars = read_flying_chars_settings(scope);
  if (o.fly) {
    const FlyOption f = parse_fly_option(*o.fly);
    FlyingChars& fc = a.flying_chars;
    fc.direction = f.direction;
    fc.path = f.path;
    fc.count = f.count;
    fc.orientation = f.orientation;
    fc.color = f.color;
    fc.enabled = true;
    fc.rng_state = 18581050327ull;
    fc.items.clear();
    // Six seconds of motion from this fixed state: the same option always
    // gives the same characters in the same places.
    for (int i = 0; i < 180; ++i) fc.update(1.0f / 30.0f, 1.0f);
  }

  // The cosmic-background program: its scene and rotation are read by now.
  a.cosmos_program = build_cosmos_at_startup(a, have_gl);
  log_failure(a, a.cosmos_program, selftest::COSMOS_PROGRAM_LOG_SUFFIX);
  // Warp style.
  const WarpSettings warp = read_warp_settings(scope);
  a.warp_color = warp.color;
  a.warp_mono = warp.mono;
  a.warp_speed = warp.speed;
  a.warp_swirl = warp.swirl;
  if (o.swirl) a.warp_swirl = clamp01(*o.swirl);
  if (o.warpcolor) a.warp_color = std::min<std::uint64_t>(*o.warpcolor, 2);
  if (o.mono) a.warp_mono = std::min<std::uint64_t>(*o.mono, 7);
  // The channel look, from the channel number the keys of 通道 gave.
  a.channel_look = ChannelLook::from_channel(a.channel_number);
  // Travel.
  a.travel.tunnel_time = o.t.value_or(20.0);
  a.travel.warp_distance = static_cast<double>(a.warp_speed) * a.travel.tunnel_time;
  // Journey running.
  // A practice started from the command line pauses the journey, as the
  // practice's start does.
  a.journey.running = o.autostart && !o.breath ? 1 : 0;
  // Scenery.
  a.scenery = read_scenery_settings(scope);
  if (o.scene) a.scenery.enabled = true;
  // Sound.
  a.audio_params = read_audio_settings(scope);
  // Audio state (the thread starts later, when something should sound).
  a.audio = AudioShared::create();
  // Exit scenery.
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

  // 8. Screenshot mode: a quick preset, the sound ring option, and sound
  // pictures already settled on the first frame.
  if (a.screenshot_mode() && o.preset && *o.preset >= 1 && *o.preset <= QUICK_PRESETS.size()) {
    apply_quick_preset(a.audio_params, a.journey, static_cast<std::size_t>(*o.preset - 1));
  }
  if (a.screenshot_mode() && o.wave) {
    a.ring_wave.enabled = true;
    a.ring_wave.shape = std::min<std::uint64_t>(*o.wave, 2);
  }
  if (a.screenshot_mode() && (a.audio_params.music_on || a.audio_params.ambience != 0)) {
    a.audio.scope->prerender(a.audio_params, 1.5f);
    const std::vector<StereoFrame> window = a.audio.scope->window(2600);
    for (int i = 0; i < 90; ++i) a.sound_analyser.update(window, 1.0f / 30.0f, a.ring_wave);
  }

  return app;
}

}  // namespace miravel
