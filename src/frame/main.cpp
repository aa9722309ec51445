// Program entry: test switches, command line, window options, then the
// window runner with the app creator.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/launch_options.h"
#include "app/window_icon.h"
#include "platform/file_chooser.h"
#include "platform/process.h"
#include "platform/ui/gui.h"
#include "selftest/audio_selftest.h"
#include "selftest/initest.h"

namespace {

constexpr const char* WINDOW_TITLE = "霽嵐-澄心境視覺模擬器";

}  // namespace

int main(int argc, char** argv) {
  using namespace miravel;
  const std::vector<std::string> args(argv, argv + argc);

  // The open-file dialog's helper process: the program started by itself
  // with this internal switch, before anything else is set up.
  if (args.size() >= 2 && args[1] == CHOOSE_FILE_SWITCH) exit_process(run_file_chooser_helper(args));

  // ---- test switches ------------------------------------------------------
  // Checked in this order; the first one present runs and ends the process
  // with its own status (exit_process), before any window or GL exists:
  // --selftest, --initest, then --audiotest when a path follows it.
  if (has_flag(args, "--selftest")) exit_process(run_selftest());
  if (has_flag(args, "--initest")) exit_process(run_initest());
  if (const auto report_path = option_text(args, "--audiotest")) exit_process(run_audiotest(*report_path));
  // ---- end of test switches ------------------------------------------------

  LaunchOptions options = parse_launch_options(args);
  const WindowSize size = parse_window_size(args);

  gui::WindowOptions window;
  window.title = WINDOW_TITLE;
  window.app_id = WINDOW_TITLE;
  window.inner_size = {size.width, size.height};
  window.min_inner_size = {640.0f, 360.0f};
  window.fullscreen = options.fullscreen;
  window.off_screen_ok = options.shot.has_value();
  // Programs are built ahead on a second context; a screenshot builds them as it draws.
  window.second_gl_context = !options.shot.has_value();
  // Nothing is saved when the program ends, so nothing needs to be torn
  // down first: the process ends as soon as the window's loop does.
  window.end_process_on_close = true;
  window.icon = gui::RgbaImage{WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, render_window_icon()};

  const std::string failure =
      gui::run_native(window, [options = std::move(options)](gui::CreationContext& context) mutable {
        return create_app(context, std::move(options));
      });
  if (!failure.empty()) std::fprintf(stderr, "miravel: %s\n", failure.c_str());
  exit_process(0);
}
