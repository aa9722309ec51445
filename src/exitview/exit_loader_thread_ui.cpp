#include <cstdio>
#include <cstdlib>
#include <exception>

#include "exitview/exit_draw.h"
#include "platform/paths.h"
#include "platform/thread_stops.h"

namespace miravel {

void exit_picture_loader_thread(std::string path, ExitPictureSlot slot) {
  run_exit_picture_load(path_from_utf8(path), slot);
  gui::request_repaint();
}

void start_exit_picture_loader(const std::string& path, const ExitPictureSlot& slot) {
  try {
    // A load in progress is finished before static destruction.
    platform::start_joined_thread([path, slot] { exit_picture_loader_thread(path, slot); });
  } catch (const std::exception& e) {
    // Creating a thread is not expected to fail; without it no picture can load.
    std::fprintf(stderr, "exit picture loader thread: %s\n", e.what());
    std::fflush(stderr);
    std::abort();
  }
}

}  // namespace miravel
