/*
 * Runs screenshot_frame_step once per frame and turns its answer into window calls: a close, or a
 * capture whose callback writes the PNG. The shared flag is read here and set by
 * write_screenshot_png, so the frame after the write closes.
 */
#include "selftest/screenshot_ui.h"

#include <utility>

namespace miravel::selftest {

void screenshot_capture_step(gui::Frame& frame, ScreenshotFrameState& state, const std::string& path,
                             const ScreenshotWrittenFlag& written) {
  // A null flag counts as not written.
  switch (screenshot_frame_step(state, written && written->load())) {
    case ScreenshotAction::Close: frame.close(); break;
    case ScreenshotAction::Capture:
      frame.capture([request = ScreenshotRequest{path, written}](gui::RgbaImage&& image) mutable {
        // A negative size becomes 0, which makes encode_png return nothing, so an empty file is
        // left.
        const auto w = static_cast<std::uint32_t>(image.width < 0 ? 0 : image.width);
        const auto h = static_cast<std::uint32_t>(image.height < 0 ? 0 : image.height);
        write_screenshot_png(std::move(request), w, h, std::move(image.pixels));
      });
      break;
    case ScreenshotAction::None: break;
  }
}

}  // namespace miravel::selftest
