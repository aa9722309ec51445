// Screenshot mode: the capture request, the PNG file and the program logs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace miravel::selftest {

// Shared between the App and each capture request; set once, when the
// captured picture has been handled (written or not).
using ScreenshotWrittenFlag = std::shared_ptr<std::atomic<bool>>;

struct ScreenshotRequest {
  std::string path;
  ScreenshotWrittenFlag saved;
};

// Writes the captured picture (top-to-bottom rows of RGBA bytes) as a PNG at
// the request's path, then sets the written flag, whether or not the file
// could be written. Consumes the request and the pixels.
void write_screenshot_png(ScreenshotRequest request, std::uint32_t width, std::uint32_t height,
                          std::vector<std::uint8_t> pixels);

// The whole PNG file in memory; empty for a zero width or height. When the
// pixel data are not width x height x 4 bytes the result stops after IHDR.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// Log files beside the screenshot for a GL program that failed to build.
inline constexpr std::string_view EXIT_PROGRAM_LOG_SUFFIX = ".exit.log";
inline constexpr std::string_view TUNNEL_PROGRAM_LOG_SUFFIX = ".log";
inline constexpr std::string_view COSMOS_PROGRAM_LOG_SUFFIX = ".cosmos.log";

// Writes `error_text` alone (no line end) to the screenshot path followed by
// `suffix`, replacing an earlier file; failures are ignored.
void write_program_log(std::string_view screenshot_path, std::string_view suffix, std::string_view error_text);

// What the frame has to send to the window after the panel.
enum class ScreenshotAction { None, Capture, Close };

struct ScreenshotFrameState {
  std::uint32_t frame_counter = 0;
  bool requested = false;
};

inline constexpr std::uint32_t SCREENSHOT_CAPTURE_FRAME = 8;

// One frame of the capture-and-close rule: close once the picture was
// handled; otherwise count the frame and ask for the capture exactly once,
// on the eighth frame.
ScreenshotAction screenshot_frame_step(ScreenshotFrameState& state, bool written);

}  // namespace miravel::selftest
