// Screenshot mode's steps that talk to the window.
#pragma once

#include <string>

#include "platform/ui/gui.h"
#include "selftest/screenshot.h"

namespace miravel::selftest {

// The capture-and-close step after the panel: closes the window once the
// picture was handled, otherwise asks for the capture on the eighth frame;
// the capture is written by write_screenshot_png.
void screenshot_capture_step(gui::Frame& frame, ScreenshotFrameState& state, const std::string& path,
                             const ScreenshotWrittenFlag& written);

}  // namespace miravel::selftest
