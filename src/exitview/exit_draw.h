#pragma once
// The exit picture on the GUI side: its texture, the paint record handed to
// the GL paint callback, and the exit step of the per-frame method.
#include <cstdint>
#include <memory>
#include <string>

#include "exitview/exit_sequence.h"
#include "platform/ui/gui.h"

namespace miravel {

// The loaded picture as a GUI texture; released with its last owner.
struct ExitPictureTexture {
  gui::Texture texture;
  explicit ExitPictureTexture(gui::Texture t) : texture(t) {}
  ~ExitPictureTexture() { gui::destroy_texture(texture); }
  ExitPictureTexture(const ExitPictureTexture&) = delete;
  ExitPictureTexture& operator=(const ExitPictureTexture&) = delete;
};

// Uploads a picture (GL_RGBA8, linear filtering, clamped edges, no mipmaps).
// None when the texture cannot be made.
std::shared_ptr<ExitPictureTexture> make_exit_picture_texture(const gui::RgbaImage& image);

// One frame's paint record of the picture with its effects.
struct ExitDraw {
  std::weak_ptr<ExitPictureTexture> texture;  // drawn only while it still exists
  std::uint32_t program = 0;
  std::uint32_t vertex_array = 0;
  ExitUv uv;
  float t = 0.0f;        // uT: seconds since the picture came into view
  float fade_in = 0.0f;  // uCloud and uGlow
};

// Draws the picture with the exit program into the current viewport. Draws
// nothing when the record's texture has been released.
void exit_picture_paint_callback(const ExitDraw& draw, const gui::PaintInfo& info);

// Adds the record as a paint callback covering rect; the frame owns it.
void add_exit_picture_paint(gui::Painter& painter, gui::Rect rect, ExitDraw draw);

struct ExitStepInputs {
  float progress = 0.0f;
  bool ended = false;
  float t_end = 0.0f;  // seconds since the end, when ended
  const std::string* exit_file = nullptr;
  bool screenshot_mode = false;  // decode inside the frame instead of on a thread
  std::uint32_t program = 0;     // 0: the picture is shown plain
  std::uint32_t vertex_array = 0;
};

// The exit step of one frame (while exit scenery is on): choose and poll the
// picture, then draw the picture, the flash and the halo into rect.
void run_exit_step(ExitPictureView& view, const ExitStepInputs& in, gui::Painter& painter, gui::Rect rect);

// Draws one frame of the sequence from the view's current texture.
void draw_exit_sequence(const ExitPictureView& view, const ExitStepInputs& in, gui::Painter& painter, gui::Rect rect);

// Starts a detached loader thread for path into slot.
void start_exit_picture_loader(const std::string& path, const ExitPictureSlot& slot);

// Body of one loader thread: the load, then a repaint request.
void exit_picture_loader_thread(std::string path, ExitPictureSlot slot);

}  // namespace miravel
