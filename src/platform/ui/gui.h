// The window runner: one SDL2 window with an OpenGL 3.3 core context, Dear
// ImGui for widgets, and a painter for the program's own pictures.
//
// Life of a run:
//   run_native(options, creator)
//     -> window, GL context and ImGui context are created
//     -> creator(CreationContext&) is called once on the UI thread and
//        returns the App
//     -> every frame: events, pre-frame hooks, ImGui::NewFrame,
//        App::update(Frame&), rendering, capture, swap
//     -> returns when the window was closed (by the user or Frame::close()).
// The loop redraws continuously; it never waits for input.
//
// COLOURS. Every colour given to the Painter is a premultiplied Rgba (see
// gui_types.h), additive light (alpha 0, colour > 0) included. The painter
// splits each single-coloured shape into
//   * an over part: rgb' = min(rgb, a) / a at alpha a, drawn with ImGui's
//     normal straight-alpha blending, and
//   * an additive part: rgb - min(rgb, a) at full alpha, drawn with blending
//     (SRC_ALPHA, ONE) so that it adds light;
// blend switches are draw-list callbacks, batched while the mode stays the
// same. ImGui's anti-aliasing fringe keeps a vertex's RGB and sets its alpha
// to 0; under both blend modes that fades to nothing, so edges never glow.
// Meshes with per-vertex colours (no fringe is generated for them) that use
// no texture are drawn with premultiplied blending (ONE, ONE_MINUS_SRC_ALPHA),
// so colours interpolate exactly as premultiplied values.
// Textures (create_texture, the font atlases) hold straight, unmultiplied
// RGBA as ImGui expects; only the tint/vertex colours are premultiplied.
// ImGui widgets keep ImGui's normal look; style colours for widgets can be
// converted with to_imgui_color().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "platform/gui_types.h"

struct SDL_Window;

namespace miravel::gui {

// ---- window options --------------------------------------------------------

struct WindowOptions {
  std::string title;   // window title
  std::string app_id;  // application id and X11 WM_CLASS
  Vec2 inner_size{1376.0f, 768.0f};
  Vec2 min_inner_size{640.0f, 360.0f};
  bool fullscreen = false;
  std::optional<RgbaImage> icon;
  // An off-screen window is acceptable (a run that only captures its own
  // picture); otherwise the runner refuses to start without a display.
  bool off_screen_ok = false;
  // The program builds GL programs on a thread of its own, with a second
  // context that shares the window's objects (Runner::create_shared_gl_context).
  // The driver's compiled code then reaches the window's context through
  // Mesa's shader cache: when the environment switches that cache off, the
  // run gets a private one in a fresh temporary folder, removed at the end.
  bool second_gl_context = false;
  // When the loop ends (the window closed, SIGTERM, SIGINT, a hang-up),
  // the process ends at once with status 0, private folders removed
  // (exit_process), instead of the runner tearing the App and the window
  // down and returning.
  bool end_process_on_close = false;
};

// Inner size the runner actually asks for: rounded, at least the minimum,
// at most 16384 (non-finite sizes fall back to the minimum).
struct PixelSize {
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(PixelSize, PixelSize) = default;
};
PixelSize effective_inner_size(const WindowOptions& options);

class Runner;

// ---- paint callbacks ---------------------------------------------------------

// GL rectangles in framebuffer pixels, origin bottom-left (as glViewport).
struct PixelBox {
  int x = 0, y = 0, width = 0, height = 0;
};

struct PaintInfo {
  Rect rect;                  // the callback's rectangle, points
  PixelBox viewport;          // already set with glViewport
  PixelBox clip;              // already set with glScissor (scissor test on)
  int framebuffer_width = 0;  // whole window, pixels
  int framebuffer_height = 0;
  float pixels_per_point = 1.0f;
};

// ---- textures ------------------------------------------------------------------

// A GL texture owned by the UI thread; ImTextureID is the GL name.
struct Texture {
  ImTextureID id = nullptr;
  int width = 0;
  int height = 0;
  explicit operator bool() const { return id != nullptr; }
};

// Straight RGBA rows top to bottom, width * height * 4 bytes. Linear filter,
// clamped edges. Returns an empty Texture on failure (no GL, bad size).
Texture create_texture(int width, int height, std::span<const std::uint8_t> rgba);
// Replaces the whole content (same size) or, with another size, reallocates.
bool update_texture(Texture& texture, int width, int height, std::span<const std::uint8_t> rgba);
void destroy_texture(Texture& texture);

// Recreates ImGui's own font atlas texture after the atlas was rebuilt.
// Call from a pre-frame hook (between frames), never inside update().
bool upload_default_font_atlas();

// ---- colours for ImGui widgets ------------------------------------------------

// Straight ImU32 for ImGui style colours and widget drawing; additive light
// cannot be expressed there and comes out as its over part only.
ImU32 to_imgui_color(Rgba premultiplied);
ImVec4 to_imgui_color4(Rgba premultiplied);

// ---- painter ---------------------------------------------------------------------

struct MeshVertex {
  Vec2 pos;    // points
  Vec2 uv;     // ignored for untextured meshes
  Rgba color;  // premultiplied
};

class Painter {
 public:
  Painter() = default;
  Painter(ImDrawList* list, Runner* runner) : list_(list), runner_(runner) {}

  void rect_filled(Rect r, Rgba color, float rounding = 0.0f);
  void rect_stroke(Rect r, Rgba color, float thickness, float rounding = 0.0f);
  void circle_filled(Vec2 center, float radius, Rgba color, int segments = 0);
  void circle_stroke(Vec2 center, float radius, Rgba color, float thickness, int segments = 0);
  void line(Vec2 a, Vec2 b, Rgba color, float thickness);
  void polyline(std::span<const Vec2> points, Rgba color, float thickness, bool closed = false);
  void convex_poly_filled(std::span<const Vec2> points, Rgba color);
  // Triangles: indices into vertices (fewer than 65536 vertices per call).
  // texture nullptr means untextured (exact premultiplied blending).
  void mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices,
            ImTextureID texture = nullptr);
  void image(ImTextureID texture, Rect r, Vec2 uv0 = {0, 0}, Vec2 uv1 = {1, 1}, Rgba tint = WHITE);
  // Text with its top-left corner at pos. font nullptr = ImGui's current font.
  void text(ImFont* font, float size, Vec2 pos, Rgba color, std::string_view utf8);
  // Text anchored at its own centre.
  void text_centered(ImFont* font, float size, Vec2 center, Rgba color, std::string_view utf8);
  static Vec2 text_size(ImFont* font, float size, std::string_view utf8);

  void push_clip(Rect r);
  void pop_clip();

  // Adds a GL paint callback covering r. The frame owns f (moved in) until
  // the frame has been rendered, then destroys it. f is called as
  // f(const PaintInfo&) while the frame renders, with the GL viewport set to
  // r and the scissor to r clipped by the current clip rectangle. Blend and
  // other GL state are whatever f sets; afterwards the runner restores the
  // toolkit's render state and scissor.
  template <class F>
  void paint_callback(Rect r, F&& f);

  // Raw access for anything not covered above (colours there are ImGui's
  // straight colours).
  ImDrawList* draw_list() const { return list_; }

  // Ends the painter's blend mode; the runner calls this before rendering.
  void finish();

  struct CallbackBase {
    virtual ~CallbackBase() = default;
    virtual void call(const PaintInfo& info) = 0;
    Rect rect;
  };

 private:
  enum class Mode { Straight, Additive, Premultiplied };
  void set_mode(Mode m);
  void add_callback(std::unique_ptr<CallbackBase> cb);
  template <class Shape>
  void split(Rgba color, Shape&& shape);

  ImDrawList* list_ = nullptr;
  Runner* runner_ = nullptr;
  Mode mode_ = Mode::Straight;
};

template <class F>
void Painter::paint_callback(Rect r, F&& f) {
  struct Holder final : CallbackBase {
    std::decay_t<F> fn;
    explicit Holder(F&& g) : fn(std::forward<F>(g)) {}
    void call(const PaintInfo& info) override { fn(info); }
  };
  auto h = std::make_unique<Holder>(std::forward<F>(f));
  h->rect = r;
  add_callback(std::move(h));
}

// ---- frames ------------------------------------------------------------------------

// A captured frame: straight RGBA rows top to bottom, alpha 255 (the window
// is opaque).
using CaptureCallback = std::function<void(RgbaImage&&)>;

class Frame {
 public:
  const FrameInput& input() const { return input_; }

  // Painter behind every ImGui window, covering the content rectangle.
  Painter& background() { return background_; }
  // Painter above every ImGui window.
  Painter& foreground() { return foreground_; }

  // Live toolkit state (ask after or before widgets, as needed).
  bool widget_has_keyboard_focus() const;  // text field or a widget being edited
  bool popup_open() const;                 // any popup, combo list included

  // Viewport commands; fullscreen changes take effect after this frame.
  bool fullscreen() const { return input_.fullscreen; }
  void set_fullscreen(bool on);
  void close();
  // Captures the frame rendered at the end of this update and calls done
  // with it on the UI thread before the next frame starts. Any data the
  // callback needs travels inside it (capture it by value or move).
  void capture(CaptureCallback done);
  // The loop redraws continuously; this exists so callers can say so.
  void request_repaint() {}
  // Hides the pointer while it is over the window, for this frame only.
  void hide_pointer();

  Runner& runner() { return *runner_; }

 private:
  friend struct RunnerAccess;
  FrameInput input_;
  Painter background_;
  Painter foreground_;
  Runner* runner_ = nullptr;
};

// ---- the application interface ---------------------------------------------------

class App {
 public:
  virtual ~App() = default;
  virtual void update(Frame& frame) = 0;
  // Colour the window is cleared with before each frame (premultiplied).
  virtual Rgba clear_color() const { return BLACK; }
};

struct CreationContext {
  Runner* runner = nullptr;
  SDL_Window* window = nullptr;
  void* gl_context = nullptr;     // SDL_GLContext, current on this thread
  ImGuiContext* imgui = nullptr;  // current
};

using AppCreator = std::function<std::unique_ptr<App>(CreationContext&)>;

// A second GL context sharing programs, shaders, buffers and textures with
// the window's (not vertex arrays or framebuffers), bound to a hidden window
// of the same pixel format. Made and destroyed on the UI thread; current on
// one other thread in between. (Tests stand in contexts that fail.)
class SharedGlContext {
 public:
  SharedGlContext(SDL_Window* window, void* context) : window_(window), context_(context) {}
  virtual ~SharedGlContext();  // after the other thread has released it
  SharedGlContext(const SharedGlContext&) = delete;
  SharedGlContext& operator=(const SharedGlContext&) = delete;
  virtual bool make_current();  // on the thread that uses it
  virtual void release();       // on that thread, before it ends

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
};

class Runner {
 public:
  // Null when the window has no GL context, WindowOptions::second_gl_context
  // is off, or no shared context can be made. UI thread only.
  std::unique_ptr<SharedGlContext> create_shared_gl_context();

  // Called on the UI thread before each ImGui::NewFrame (fonts may rebuild
  // and upload atlases here). Hooks run in the order they were added.
  void add_pre_frame_hook(std::function<void()> hook);

  SDL_Window* window() const { return window_; }

 private:
  friend class Frame;
  friend class Painter;
  friend struct RunnerAccess;
  SDL_Window* window_ = nullptr;
  void* gl_context_ = nullptr;
  bool second_context_allowed_ = false;
  std::vector<std::function<void()>> hooks_;
  std::vector<std::unique_ptr<Painter::CallbackBase>> callbacks_;
  std::vector<CaptureCallback> captures_;
  std::optional<bool> fullscreen_request_;
  bool close_requested_ = false;
  bool hide_pointer_ = false;
};

// Safe from any thread (picture loaders call it when a result is ready). The
// loop draws continuously, so the next frame comes anyway.
inline void request_repaint() {}

// Opens the window and runs until it closes. Returns an empty text on a
// normal end, or what failed (no video, no GL 3.3 context, ...).
std::string run_native(const WindowOptions& options, AppCreator creator);

}  // namespace miravel::gui
