// How the window's loop ends the process, each case in a process of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/private_folders.h"
#include "platform/ui/gui.h"

namespace miravel::gui {
namespace {

namespace fs = std::filesystem;

// Exit statuses that tell what happened when the runner tore things down.
constexpr int APP_TORN_DOWN = 9;
constexpr int RUNNER_RETURNED = 20;

// Closes the window after a few frames; its teardown ends the process with
// APP_TORN_DOWN, so a test sees whether the runner got that far.
struct ClosingApp final : App {
  int frames = 0;
  ~ClosingApp() override { std::_Exit(APP_TORN_DOWN); }
  void update(Frame& f) override {
    if (++frames == 3) f.close();
  }
};

[[noreturn]] void run_and_close(bool end_process_on_close) {
  alarm(120);  // a window that never closes fails instead of hanging
  // A private folder of the run's, under the test's TMPDIR: the ending
  // removes it.
  if (!platform::make_private_folder("miravel-window-ending")) std::_Exit(30);
  WindowOptions opt;
  opt.title = "window ending test";
  opt.inner_size = {640, 360};
  opt.end_process_on_close = end_process_on_close;
  run_native(opt, [](CreationContext&) { return std::make_unique<ClosingApp>(); });
  std::_Exit(RUNNER_RETURNED);
}

// A fresh TMPDIR for the case's process. The death test's process runs the
// test body again up to the case itself, and keeps the folder it inherits.
struct OwnTemporaryFolder {
  fs::path dir;
  bool made = false;
  OwnTemporaryFolder() {
    if (const char* inherited = std::getenv("MIRAVEL_WINDOW_ENDING_TMP")) {
      dir = inherited;
      return;
    }
    dir = fs::temp_directory_path() / ("miravel-window-ending-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    made = true;
    setenv("MIRAVEL_WINDOW_ENDING_TMP", dir.c_str(), 1);
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~OwnTemporaryFolder() {
    if (made) fs::remove_all(dir);
  }
  bool empty() const { return fs::is_empty(dir); }
};

// Nothing is saved at the end, so the window's close ends the process at
// once with status 0, its private folders removed, without waiting for the
// App (and the program builders in it) to be torn down.
TEST(WindowEnding, ACloseEndsTheProcessBeforeTheAppIsTornDown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const OwnTemporaryFolder tmp;
  EXPECT_EXIT(run_and_close(true), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(tmp.empty()) << "left: " << fs::directory_iterator(tmp.dir)->path();
}

// Without the option (as in the tests' own windows) the runner tears the App
// down and returns.
TEST(WindowEnding, WithoutEndingTheProcessTheRunnerTearsTheAppDown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_and_close(false), ::testing::ExitedWithCode(APP_TORN_DOWN), "");
}

}  // namespace
}  // namespace miravel::gui
