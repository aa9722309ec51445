/*
 * Runs one window frame of the app. It records pointer activity and limits the time step, then
 * advances timers, sound, travel and shortcut keys in normal mode only. Next it draws the picture
 * layers back to front: cosmic background, tunnel, exit sequence, flying characters, title lines,
 * caption and breathing screen. It then either shows the control panel and hides the pointer, or
 * does the screenshot steps, and always asks for another frame. FrameShortcuts adapts the frame's
 * key input to the shortcut handler.
 */
#include <algorithm>
#include <limits>

#include "app/app.h"
#include "app/breath_screen.h"
#include "app/cosmos_step.h"
#include "app/panel_visibility.h"
#include "app/programs_ahead.h"
#include "app/shortcuts.h"
#include "app/title_lines.h"
#include "app/tunnel_program.h"
#include "audio/audio_publish.h"
#include "breath/breath_coupling.h"
#include "cosmos/rotation.h"
#include "cosmos/scene_caption.h"
#include "exitview/exit_draw.h"
#include "panel/control_panel.h"
#include "panel/file_choice.h"
#include "platform/ui/fonts.h"
#include "platform/ui/title_bar.h"
#include "selftest/screenshot_ui.h"
#include "tunnel/flying_chars_ui.h"
#include "tunnel/tunnel_arc.h"
#include "tunnel/tunnel_paint.h"

namespace miravel {

namespace {

// The shortcuts' view of this frame's window input.
class FrameShortcuts final : public ShortcutInput {
 public:
  // Holds a reference to the frame, so it lives only inside the update call that made it.
  explicit FrameShortcuts(gui::Frame& f) : frame_(f) {}
  bool pressed(ShortcutKey k) const override {
    const gui::FrameInput& in = frame_.input();
    switch (k) {
      case ShortcutKey::space: return in.key_pressed(gui::Key::Space);
      case ShortcutKey::r: return in.key_pressed(gui::Key::R);
      case ShortcutKey::s: return in.key_pressed(gui::Key::S);
      case ShortcutKey::p: return in.key_pressed(gui::Key::P);
      case ShortcutKey::up: return in.key_pressed(gui::Key::Up);
      case ShortcutKey::down: return in.key_pressed(gui::Key::Down);
      case ShortcutKey::f11: return in.key_pressed(gui::Key::F11);
      case ShortcutKey::esc: return in.key_pressed(gui::Key::Escape);
    }
    // Reached only for a key value outside the cases above.
    return false;
  }
  bool is_fullscreen() const override { return frame_.fullscreen(); }
  void request_fullscreen(bool on) override { frame_.set_fullscreen(on); }

 private:
  gui::Frame& frame_;
};

constexpr gui::Rgba ERROR_TEXT_COLOR = gui::rgb(255, 170, 150);

}  // namespace

void advance_journey_clock(App& app, float dt, double now) {
  // The end sound plays only on a step for which step_journey_clock returns true.
  if (step_journey_clock(app.journey, dt, now)) app.audio.play_end_sound(app.audio_params);
}

AudioParams publish_audio_params(App& app) {
  // The journey counts as over once elapsed reaches length. The params published here are also
  // returned, so the file players are driven with the same values this frame.
  const bool over = app.journey.elapsed >= app.journey.length;
  AudioParams wanted = wanted_audio_params(app.audio_params, over, breath_sound(app.breath));
  publish_wanted_params(app.audio, wanted);
  return wanted;
}

void advance_travel(App& app, float dt) {
  advance_travel(app.travel, app.flow_speed, app.warp_speed, breath_travel_factor(app.breath), dt);
}

float journey_progress(const App& app) {
  // In screenshot mode, progress is the fixed value from the command line, not the journey clock.
  if (app.screenshot_mode()) return app.screenshot_progress;
  return journey_progress(app.journey);
}

void run_frame_steps(App& app, float dt, double now, ShortcutInput& keys) {
  panel::poll_file_choice(app);
  // The clock advances before the audio params are worked out, so those params see this frame's
  // elapsed time.
  advance_journey_clock(app, dt, now);
  advance_breath_timer(app, dt);
  const AudioParams wanted = publish_audio_params(app);
  drive_file_players(app, wanted, now);
  // The cosmic background's scene rotation: a crossfade begins once both of
  // its scenes can be drawn without a stall.
  if (app.cosmos.enabled) advance_scene_rotation(app.cosmos, dt, cosmos_next_ready(app, now));
  app.flying_chars.update(dt, app.flow_speed);
  advance_travel(app, dt);
  // The shortcut handler works on byte copies of the two breath flags. They are written back right
  // after, so a key that toggles them changes app.breath.
  std::uint8_t breath_enabled = app.breath.enabled ? 1 : 0;
  std::uint8_t breath_running = app.breath.running ? 1 : 0;
  const ShortcutResult r = handle_shortcut_keys({app.journey, app.flow_speed, app.style, app.pinned, app.last_activity,
                                                 breath_enabled, breath_running, app.breath.finished},
                                                keys, now);
  app.breath.enabled = breath_enabled != 0;
  app.breath.running = breath_running != 0;
  // A new channel draws a random number and rebuilds the look from it, because drawing reads both.
  if (r.new_channel) {
    app.channel_number = random_channel_number();
    app.channel_look = ChannelLook::from_channel(app.channel_number);
  }
  // Sound analysis of what the listener hears now, every frame (also in silence).
  const std::vector<StereoFrame> window = app.audio.scope->window(2600);
  app.sound_analyser.update(window, dt, app.ring_wave);
}

void App::update(gui::Frame& frame) {
  const gui::FrameInput& in = frame.input();
  const double now = in.now;

  // 1. Activity and the frame's time step.
  if (in.pointer_moved() || in.pointer_pressed) last_activity = now;
  // Every later step uses the limited dt, never the raw one from the input.
  const float dt = limit_frame_dt(in.dt);

  // 2. Frame counter (saturating) and the dark title bar on frames 3 and 40.
  if (frame_counter != std::numeric_limits<std::uint32_t>::max()) ++frame_counter;
  if (frame_counter == 3 || frame_counter == 40) gui::apply_dark_title_bar(frame);

  // 3. Timers, sound, travel and keys: the normal mode only.
  if (!screenshot_mode()) {
    // Created only in normal mode, so screenshot frames never read keys or change fullscreen.
    FrameShortcuts keys(frame);
    run_frame_steps(*this, dt, now, keys);
  }

  // 4. Pictures.
  draw_pictures(frame, now, dt);

  // 5. Panel and pointer.
  if (!screenshot_mode()) {
    panel_and_pointer(frame, now);
  } else {
    screenshot_steps(frame);
  }

  // 6. Draw again at once.
  frame.request_repaint();
}

void App::draw_pictures(gui::Frame& frame, double now, float dt) {
  gui::Painter& painter = frame.background();
  const gui::Rect content = frame.input().content_rect;
  // Either the screenshot progress or the journey's progress, as journey_progress chooses.
  const float p = journey_progress(*this);
  // The end fade is for the sound ring, scenery and flying characters.
  const float fade = end_fade(journey.end, now);
  // 1. Cosmic background, behind the tunnel.
  const bool cosmos_drawn = add_cosmos_background(*this, painter, content, now);
  // 2. Tunnel: its paint callback when the program is built, else its error text.
  TunnelFrameInputs t;
  {
    // The tunnel inputs are put together from App state anew each frame; the arc depends on
    // progress and the breath level.
    apply_arc(t, tunnel_arc_at(p, tunnel_breath_level(breath)));
    t.look = channel_look;
    t.spin_right = spin != 0;
    t.style = style;
    t.warp_color = warp_color;
    t.warp_mono = warp_mono;
    t.warp_swirl = warp_swirl;
    t.warp_distance = travel.warp_distance;
    t.tunnel_time = travel.tunnel_time;
    t.tunnel_transparency = cosmos.tunnel_transparency;
    t.wave_shape = ring_wave.shape;
    t.wave_brightness = ring_wave.brightness;
    t.wave_enabled = ring_wave.enabled;
    t.wave_pulse = ring_wave.pulse;
    t.scenery_enabled = scenery.enabled;
    t.scenery_density = scenery.density;
    t.scenery_brightness = scenery.brightness;
    t.scenery_kinds = scenery.kinds;
    t.end_fade = fade;
    t.journey_ended = journey.end.has_value();
    t.analyser_block = sound_analyser.block;
    t.cosmos_drawn = cosmos_drawn;
  }
  // A GlProgram alternative means GL is present. The tunnel is painted only when
  // pick_tunnel_program gives a program for this frame, which may not happen while it is still
  // being built.
  if (std::holds_alternative<GlProgram>(tunnel_program)) {
    TunnelDraw draw = make_tunnel_draw(t);
    if (pick_tunnel_program(*this, draw, now)) add_tunnel_paint(painter, content, draw);
  }
  if (const auto* error = std::get_if<std::string>(&tunnel_program)) {
    // An empty error string draws nothing.
    if (!error->empty()) {
      fonts::draw_text_centered(painter, fonts::Font{fonts::Family::Proportional, 16.0f}, content.center(),
                                ERROR_TEXT_COLOR, *error);
    }
  }
  // 3. Exit sequence, while exit scenery is on. A screenshot counts the journey
  // as ended when --endt was given, that many seconds ago.
  if (exit_scenery_on) {
    ExitStepInputs e;
    e.progress = p;
    if (screenshot_mode()) {
      // In screenshot mode, ended and t_end come from --endt. Otherwise t_end is the seconds since
      // the journey ended: an end at 100.0 seen at 103.5 gives 3.5.
      e.ended = screenshot_end_offset.has_value();
      e.t_end = screenshot_end_offset.value_or(0.0f);
    } else {
      e.ended = journey.end.has_value();
      e.t_end = journey.end ? static_cast<float>(now - *journey.end) : 0.0f;
    }
    e.exit_file = &exit_file;
    e.screenshot_mode = screenshot_mode();
    // Captures this and now, so run_exit_step can look up a program for each variant it needs
    // within this frame.
    e.program = [this, now](ExitVariant v) { return find_exit_program(*this, v, now); };
    e.table = &exit_frame_table;
    run_exit_step(exit_view, e, painter, content);
  }
  // What the next frames may need, built ahead.
  want_programs_ahead(*this, t, p, now);
  // 4. Flying characters.
  draw_flying_chars(painter, flying_chars, {content, fade, travel.tunnel_time, spin != 0, channel_look.warm});
  // 5. Title lines (they draw nothing during the breathing practice).
  draw_title_lines(painter, content, p, static_cast<int>(std::min<std::uint64_t>(style, 6)), breath.enabled);
  // 6. Scene caption.
  draw_scene_caption(cosmos, painter, content, cosmos_drawn);
  // 7. Breathing-practice screen, with its control area.
  if (breath.enabled) {
    // In screenshot mode a zero step keeps the breathing screen from advancing between captured
    // frames.
    draw_breath_screen(*this, frame, painter, content, now, screenshot_mode() ? 0.0f : dt, frame.fullscreen());
  }
}

void App::panel_and_pointer(gui::Frame& frame, double now) {
  const gui::FrameInput& in = frame.input();
  PanelVisibilityInput v;
  v.pinned = pinned != 0;
  v.breath_on = breath.enabled;
  v.breath_finished = breath.finished;
  // Seconds since the last pointer move or press, as recorded in update.
  v.idle = now - last_activity;
  std::optional<PanelRect> rect;
  // No rect is passed when no panel rect is remembered, and no pointer when the input has no
  // pointer position.
  if (panel_rect) rect = PanelRect{panel_rect->min.x, panel_rect->min.y, panel_rect->max.x, panel_rect->max.y};
  std::optional<PointerPos> pointer;
  if (in.pointer_pos) pointer = PointerPos{in.pointer_pos->x, in.pointer_pos->y};
  v.near = pointer_near_panel(rect, pointer);
  // The panel counts as busy while a widget has keyboard focus, any button is held, a popup is
  // open or the file choice is open.
  v.busy = frame.widget_has_keyboard_focus() || in.any_button_held() || frame.popup_open() || file_choice.open();
  const PanelVisibility d = decide_panel_visibility(v);
  // Dropping the remembered rect means the next frame's nearness check gets no rect.
  if (d.forget_rect) panel_rect.reset();
  if (d.show_panel) panel::show_control_panel(*this, frame);
  if (d.hide_pointer) frame.hide_pointer();
}

void App::screenshot_steps(gui::Frame& frame) {
  // In screenshot mode the panel is shown only when it was asked for and the breathing practice is
  // off.
  if (screenshot_panel && !breath.enabled) panel::show_control_panel(*this, frame);
  selftest::screenshot_capture_step(frame, screenshot_frames, *screenshot_path, screenshot_written);
}

}  // namespace miravel
