/*
 * Builds a PNG file in memory for screenshot mode, writes it or a program's error log to disk, and
 * decides frame by frame when to capture and when to close. encode_png puts out the signature and
 * IHDR first. When the pixel count matches, it filters the rows, compresses them into one zlib
 * stream and cuts that stream into IDAT chunks before IEND. write_screenshot_png sets the shared
 * flag after every attempt, and screenshot_frame_step sees that flag on a later frame and returns
 * Close.
 */
#include "selftest/screenshot.h"

#include <cstdio>

#include "selftest/png_writer.h"

namespace miravel::selftest {

namespace {

// PNG writes are cut into IDAT chunks of this many bytes.
constexpr std::size_t IDAT_CHUNK = 1 << 20;

bool size_ok(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  // Widened to 64 bits so width x height x 4 cannot wrap before the compare; a 2x3 picture needs
  // 24 bytes.
  const std::uint64_t want = std::uint64_t(width) * std::uint64_t(height) * 4u;
  return want == bytes;
}

}  // namespace

std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  std::vector<std::uint8_t> out;
  // PNG allows dimensions of at most 2^31-1, so larger ones give no file at all, like zero ones.
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return out;
  out.assign(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE));
  append_png_chunk(out, "IHDR", png_ihdr(width, height));
  if (!size_ok(width, height, rgba.size())) return out;
  const std::vector<std::uint8_t> z = zlib_compress(png_filter_rows(width, height, rgba));
  // A 2.5 MiB stream becomes chunks of 1 MiB, 1 MiB and 0.5 MiB.
  for (std::size_t at = 0; at < z.size(); at += IDAT_CHUNK) {
    const std::size_t n = std::min(IDAT_CHUNK, z.size() - at);
    append_png_chunk(out, "IDAT", std::span<const std::uint8_t>(z.data() + at, n));
  }
  append_png_chunk(out, "IEND", {});
  return out;
}

void write_screenshot_png(ScreenshotRequest request, std::uint32_t width, std::uint32_t height,
                          std::vector<std::uint8_t> pixels) {
  if (std::FILE* f = std::fopen(request.path.c_str(), "wb")) {
    char buffer[8192];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    const std::vector<std::uint8_t> png = encode_png(width, height, pixels);
    if (!png.empty()) std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
  // Frees the pixel buffer before the flag lets the frame loop close the window.
  pixels = {};
  // Set even when the file could not be opened, so the frame loop still closes; a null flag is
  // skipped.
  if (request.saved) request.saved->store(true);
}

void write_program_log(std::string_view screenshot_path, std::string_view suffix, std::string_view error_text) {
  std::string path(screenshot_path);
  path += suffix;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (!error_text.empty()) std::fwrite(error_text.data(), 1, error_text.size(), f);
    std::fclose(f);
  }
}

ScreenshotAction screenshot_frame_step(ScreenshotFrameState& state, bool written) {
  if (written) return ScreenshotAction::Close;
  // Saturates instead of wrapping back to 0.
  if (state.frame_counter < 0xFFFFFFFFu) ++state.frame_counter;
  // The requested flag limits this to one capture, on the eighth call that finds nothing written.
  if (state.frame_counter >= SCREENSHOT_CAPTURE_FRAME && !state.requested) {
    state.requested = true;
    return ScreenshotAction::Capture;
  }
  return ScreenshotAction::None;
}

}  // namespace miravel::selftest
