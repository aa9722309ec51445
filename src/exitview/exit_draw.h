#pragma once
// The exit picture on the GUI side: its texture, the paint record handed to
// the GL paint callback, and the exit step of the per-frame method.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exitview/exit_sequence.h"
#include "exitview/exit_variant.h"
#include "gl/gl_program.h"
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

// Whether the texture's format is one of the sRGB ones (the GL context must
// be current).
bool exit_texture_is_srgb(const ExitPictureTexture& texture);

// The float tables of the beams and star-glint cells: the hashes the table
// program draws once per window size (read back), and the frame's values
// written from them each frame. Made and sized on use by the paint callback
// (the UI thread's context: framebuffers are not shared).
struct ExitFrameTable {
  std::uint32_t framebuffer = 0;
  std::uint32_t hash_texture = 0;
  std::uint32_t texture = 0;  // uTable
  ExitTableSize size;
  std::vector<float> hashes;
  std::vector<float> values;
};

// One frame's paint record of the picture with its effects.
struct ExitDraw {
  std::weak_ptr<ExitPictureTexture> texture;  // drawn only while it still exists
  std::uint32_t program = 0;
  std::uint32_t vertex_array = 0;
  ExitUv uv;
  float t = 0.0f;        // uT: seconds since the picture came into view
  float fade_in = 0.0f;  // uCloud and uGlow
  // The table program and its target, for the variants with uGlow; without
  // them no beams or glints show.
  std::uint32_t table_program = 0;
  std::uint32_t table_vertex_array = 0;
  ExitFrameTable* table = nullptr;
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
  // The program of a frame's variant; none (or no function): the picture is
  // shown plain.
  std::function<const GlProgram*(ExitVariant)> program;
  ExitFrameTable* table = nullptr;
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
