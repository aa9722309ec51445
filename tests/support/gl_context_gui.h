#pragma once
// A hidden SDL window with a GL 3.3 core context for tests that draw, and a
// small off-screen framebuffer to draw into and read back.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gui.h"

namespace miravel::testing {

// Makes the shared hidden window's context current. False (with a reason in
// *why) when no display or GL is available.
bool ensure_gl_context(std::string* why = nullptr);

// A second context sharing objects with that one (ensure_gl_context first),
// on a hidden window of its own, for a thread to make current; null when
// none can be made. The test context stays current here.
std::unique_ptr<gui::SharedGlContext> make_shared_gl_context();

class OffscreenTarget {
 public:
  // float_color: RGBA32F attachment (values unclamped, NaN visible) instead of RGBA8.
  OffscreenTarget(int width, int height, bool float_color);
  ~OffscreenTarget();
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  void bind() const;  // binds and sets the viewport to the whole target
  int width() const { return width_; }
  int height() const { return height_; }
  // Rows bottom-up, as GL returns them.
  std::vector<std::uint8_t> read_rgba8() const;
  std::vector<float> read_rgba32f() const;

 private:
  int width_, height_;
  bool float_;
  std::uint32_t fbo_ = 0, tex_ = 0;
};

// Binds `target`, clears it to (r, g, b, a) and returns the paint information
// of a callback that draws over the whole target.
gui::PaintInfo clear_for_paint(const OffscreenTarget& target, float r, float g, float b, float a);

// Writes rows (bottom-up RGBA8) as a top-down PNG; for looking at pictures.
bool write_png_bottom_up(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba);

}  // namespace miravel::testing
