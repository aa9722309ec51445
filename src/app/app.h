#pragma once
// The one application object: everything the program keeps on the UI thread,
// and its per-frame method.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/file_choice.h"
#include "app/launch_options.h"
#include "app/remembered_rows.h"
#include "app/shortcuts.h"
#include "audio/audio_shared.h"
#include "audio/mci_player.h"
#include "cosmos/cosmos_draw.h"
#include "exitview/exit_draw.h"
#include "exitview/exit_sequence.h"
#include "gl/gl_program.h"
#include "gl/program_cache.h"
#include "platform/mci.h"
#include "platform/ui/gui.h"
#include "selftest/screenshot.h"
#include "settings/ini_doc.h"
#include "settings/records.h"
#include "tunnel/channel_look.h"
#include "tunnel/flying_chars.h"
#include "tunnel/journey.h"
#include "tunnel/travel.h"
#include "wave/wave_analyser.h"

namespace miravel {

class App final : public gui::App {
 public:
  // `mci` plays the user's own files; tests give a layer that plays nothing.
  explicit App(platform::MciLayer& mci_layer = platform::system_mci()) : mci(mci_layer) {}

  void update(gui::Frame& frame) override;
  gui::Rgba clear_color() const override { return gui::BLACK; }

  bool screenshot_mode() const { return screenshot_path.has_value(); }

  // Journey and travel.
  JourneyClock journey;
  float flow_speed = 1.0f;
  Travel travel;

  // Look of the tunnel.
  std::uint64_t channel_number = 0;
  ChannelLook channel_look;
  std::uint64_t style = 0;
  std::uint64_t warp_color = 0;
  std::uint64_t warp_mono = 0;
  float warp_speed = 1.5f;
  float warp_swirl = 0.0f;
  std::uint8_t spin = 1;  // 1 right-turning, 0 left-turning

  // Parameter records.
  AudioParams audio_params;
  RingWaveSettings ring_wave;
  ScenerySettings scenery;
  BreathSettings breath;
  CosmosSettings cosmos;
  FlyingChars flying_chars;

  // Sound.
  AudioShared audio = AudioShared::create();
  double next_effect_strike = 0.0;
  platform::MciLayer& mci;
  MciPlayer music_player{"mvbgm"};
  MciPlayer effect_player{"mvfx"};
  WaveAnalyser sound_analyser;

  // Pictures. Every GL program (tunnel variants, cosmos scenes, the exit
  // picture) comes from the program cache, built ahead where it can be.
  ProgramCache programs;
  // The tunnel variant drawn last (standing in while the next one is being
  // built) and its cache key, or the error text for good.
  std::variant<GlProgram, std::string> tunnel_program{std::string()};
  std::string tunnel_program_key;
  // The scenery density last frame and when it last moved: its neighbours'
  // variants are built ahead only while it moves.
  float ahead_density = -1.0f;
  double density_moved_at = -1e9;
  // A placeholder while the scenes build fine, else the error text.
  std::variant<GlProgram, std::string> cosmos_program{std::string()};
  CosmosTargets cosmos_targets;
  // Whether exit programs can be built (a GL context); each variant, built
  // ahead or when first shown, comes from the program cache. A variant whose
  // build failed shows the picture plain.
  bool exit_programs_on = false;
  ExitFrameTable exit_frame_table;
  std::uint8_t exit_scenery_on = 0;
  std::string exit_file;
  ExitPictureView exit_view;      // the exit picture's texture, path, error, pick and loading slot
  PendingFileChoice file_choice;  // the open-file dialog the panel opened, and its message

  // Settings and panel.
  IniDoc settings;
  std::optional<double> last_save_time;
  std::uint8_t save_status = 2;  // 2 nothing saved yet, 1 saved, 0 failed
  std::uint64_t panel_tab = 0;
  std::uint64_t visualiser_mode = 0;
  std::uint8_t pinned = 0;
  std::optional<gui::Rect> panel_rect;
  RememberedRows remembered_rows;  // the history popup's, as of the document's revision
  double last_activity = 0.0;
  std::uint32_t frame_counter = 0;

  // Screenshot mode.
  std::optional<std::string> screenshot_path;
  std::optional<float> screenshot_end_offset;
  float screenshot_progress = 0.0f;
  selftest::ScreenshotFrameState screenshot_frames;
  std::uint8_t screenshot_panel = 0;
  selftest::ScreenshotWrittenFlag screenshot_written = std::make_shared<std::atomic<bool>>(false);

 private:
  void draw_pictures(gui::Frame& frame, double now, float dt);
  void panel_and_pointer(gui::Frame& frame, double now);
  void screenshot_steps(gui::Frame& frame);
};

// One frame's steps, usable on their own (tests, benchmarks).
void run_frame_steps(App& app, float dt, double now, ShortcutInput& keys);
void advance_journey_clock(App& app, float dt, double now);
void advance_breath_timer(App& app, float dt);
// Returns the wanted record it published, for the file players.
AudioParams publish_audio_params(App& app);
void drive_file_players(App& app, const AudioParams& wanted, double now);
void advance_travel(App& app, float dt);
float journey_progress(const App& app);

// Builds the App: fonts, GL programs, settings, section readers with their
// command-line overrides, audio state.
std::unique_ptr<gui::App> create_app(gui::CreationContext& context, LaunchOptions options);

}  // namespace miravel
