#include "platform/ui/gui.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include "platform/frame_loop_stop.h"
#include "platform/process.h"
#include "platform/shader_cache.h"
#include "platform/ui/x11_window.h"

#include <signal.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace miravel::gui {

// ---- window size -------------------------------------------------------------

namespace {

int size_component(float value, float minimum) {
  constexpr float kMax = 16384.0f;
  float lo = std::isfinite(minimum) ? std::max(minimum, 1.0f) : 1.0f;
  if (lo > kMax) lo = kMax;
  if (!std::isfinite(value)) return static_cast<int>(std::lround(lo));
  float v = std::round(value);
  if (v < lo) v = lo;
  if (v > kMax) v = kMax;
  return static_cast<int>(v);
}

}  // namespace

PixelSize effective_inner_size(const WindowOptions& o) {
  return {size_component(o.inner_size.x, o.min_inner_size.x), size_component(o.inner_size.y, o.min_inner_size.y)};
}

// ---- textures --------------------------------------------------------------------

namespace {

GLuint gl_name(ImTextureID id) { return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id)); }

bool valid_pixels(int w, int h, std::span<const std::uint8_t> rgba) {
  return w > 0 && h > 0 && w <= 16384 && h <= 16384 &&
         rgba.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u;
}

}  // namespace

Texture create_texture(int width, int height, std::span<const std::uint8_t> rgba) {
  if (!valid_pixels(width, height, rgba)) return {};
  GLuint tex = 0;
  glGenTextures(1, &tex);
  if (tex == 0) return {};
  GLint last = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
  Texture t;
  t.id = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex));
  t.width = width;
  t.height = height;
  return t;
}

bool update_texture(Texture& t, int width, int height, std::span<const std::uint8_t> rgba) {
  if (!t || !valid_pixels(width, height, rgba)) return false;
  GLint last = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
  glBindTexture(GL_TEXTURE_2D, gl_name(t.id));
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (width == t.width && height == t.height) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    t.width = width;
    t.height = height;
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
  return true;
}

void destroy_texture(Texture& t) {
  if (t) {
    GLuint tex = gl_name(t.id);
    glDeleteTextures(1, &tex);
  }
  t = {};
}

bool upload_default_font_atlas() {
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  return ImGui_ImplOpenGL3_CreateFontsTexture();
}

// ---- colours ------------------------------------------------------------------------

namespace {

// The over part of a premultiplied colour as straight RGBA.
ImU32 over_part(Rgba c) {
  if (c.a == 0) return 0;
  auto s = [&](std::uint8_t v) {
    unsigned m = std::min<unsigned>(v, c.a);
    return (m * 255u + c.a / 2u) / c.a;
  };
  return IM_COL32(s(c.r), s(c.g), s(c.b), c.a);
}

// What the over part cannot carry: light to add, as straight RGB at alpha 1.
bool additive_part(Rgba c, ImU32& out) {
  auto e = [&](std::uint8_t v) { return v > c.a ? static_cast<unsigned>(v - c.a) : 0u; };
  unsigned r = e(c.r), g = e(c.g), b = e(c.b);
  out = IM_COL32(r, g, b, 255);
  return (r | g | b) != 0;
}

ImVec2 iv(Vec2 v) { return {v.x, v.y}; }

}  // namespace

ImU32 to_imgui_color(Rgba c) { return over_part(c); }

ImVec4 to_imgui_color4(Rgba c) { return ImGui::ColorConvertU32ToFloat4(over_part(c)); }

// ---- rendering state shared with the draw callbacks ----------------------------------

namespace {

struct RenderState {
  int fb_width = 0;
  int fb_height = 0;
  float scale = 1.0f;
};
RenderState g_render;

void set_additive_blend(const ImDrawList*, const ImDrawCmd*) {
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
}

void set_premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

PixelBox to_pixels(float x0, float y0, float x1, float y1) {
  const float s = g_render.scale;
  int l = static_cast<int>(std::lround(x0 * s));
  int r = static_cast<int>(std::lround(x1 * s));
  int t = static_cast<int>(std::lround(y0 * s));
  int b = static_cast<int>(std::lround(y1 * s));
  return {l, g_render.fb_height - b, std::max(r - l, 0), std::max(b - t, 0)};
}

void paint_shim(const ImDrawList*, const ImDrawCmd* cmd) {
  auto* cb = static_cast<Painter::CallbackBase*>(cmd->UserCallbackData);
  if (!cb) return;
  PaintInfo info;
  info.rect = cb->rect;
  info.framebuffer_width = g_render.fb_width;
  info.framebuffer_height = g_render.fb_height;
  info.pixels_per_point = g_render.scale;
  info.viewport = to_pixels(cb->rect.min.x, cb->rect.min.y, cb->rect.max.x, cb->rect.max.y);
  float cx0 = std::max(cb->rect.min.x, cmd->ClipRect.x);
  float cy0 = std::max(cb->rect.min.y, cmd->ClipRect.y);
  float cx1 = std::min(cb->rect.max.x, cmd->ClipRect.z);
  float cy1 = std::min(cb->rect.max.y, cmd->ClipRect.w);
  info.clip = to_pixels(cx0, cy0, std::max(cx0, cx1), std::max(cy0, cy1));
  glViewport(info.viewport.x, info.viewport.y, info.viewport.width, info.viewport.height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(info.clip.x, info.clip.y, info.clip.width, info.clip.height);
  cb->call(info);
}

}  // namespace

// ---- painter --------------------------------------------------------------------------

void Painter::set_mode(Mode m) {
  if (m == mode_ || !list_) return;
  switch (m) {
    case Mode::Straight: list_->AddCallback(ImDrawCallback_ResetRenderState, nullptr); break;
    case Mode::Additive: list_->AddCallback(set_additive_blend, nullptr); break;
    case Mode::Premultiplied: list_->AddCallback(set_premultiplied_blend, nullptr); break;
  }
  mode_ = m;
}

void Painter::finish() { set_mode(Mode::Straight); }

template <class Shape>
void Painter::split(Rgba color, Shape&& shape) {
  if (!list_) return;
  ImU32 extra = 0;
  bool has_extra = additive_part(color, extra);
  // Keep the current mode when it is additive and this colour has no over
  // part, so runs of light draw in one batch.
  if (color.a != 0) {
    set_mode(Mode::Straight);
    shape(over_part(color));
  }
  if (has_extra) {
    set_mode(Mode::Additive);
    shape(extra);
  }
}

void Painter::rect_filled(Rect r, Rgba c, float rounding) {
  split(c, [&](ImU32 col) { list_->AddRectFilled(iv(r.min), iv(r.max), col, rounding); });
}

void Painter::rect_stroke(Rect r, Rgba c, float thickness, float rounding) {
  split(c, [&](ImU32 col) { list_->AddRect(iv(r.min), iv(r.max), col, rounding, 0, thickness); });
}

void Painter::circle_filled(Vec2 center, float radius, Rgba c, int segments) {
  split(c, [&](ImU32 col) { list_->AddCircleFilled(iv(center), radius, col, segments); });
}

void Painter::circle_stroke(Vec2 center, float radius, Rgba c, float thickness, int segments) {
  split(c, [&](ImU32 col) { list_->AddCircle(iv(center), radius, col, segments, thickness); });
}

void Painter::line(Vec2 a, Vec2 b, Rgba c, float thickness) {
  split(c, [&](ImU32 col) { list_->AddLine(iv(a), iv(b), col, thickness); });
}

void Painter::polyline(std::span<const Vec2> pts, Rgba c, float thickness, bool closed) {
  if (pts.size() < 2) return;
  static_assert(sizeof(Vec2) == sizeof(ImVec2));
  const auto* p = reinterpret_cast<const ImVec2*>(pts.data());
  split(c, [&](ImU32 col) {
    list_->AddPolyline(p, static_cast<int>(pts.size()), col, closed ? ImDrawFlags_Closed : ImDrawFlags_None, thickness);
  });
}

void Painter::convex_poly_filled(std::span<const Vec2> pts, Rgba c) {
  if (pts.size() < 3) return;
  const auto* p = reinterpret_cast<const ImVec2*>(pts.data());
  split(c, [&](ImU32 col) { list_->AddConvexPolyFilled(p, static_cast<int>(pts.size()), col); });
}

void Painter::mesh(std::span<const MeshVertex> vtx, std::span<const std::uint32_t> idx, ImTextureID texture) {
  if (!list_ || vtx.empty() || idx.size() < 3 || vtx.size() >= 65536) return;
  const std::size_t n_idx = idx.size() - idx.size() % 3;
  for (std::size_t i = 0; i < n_idx; ++i)
    if (idx[i] >= vtx.size()) return;
  auto emit = [&](auto color_of) {
    list_->PrimReserve(static_cast<int>(n_idx), static_cast<int>(vtx.size()));
    const ImDrawIdx base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (const MeshVertex& v : vtx) list_->PrimWriteVtx(iv(v.pos), texture ? iv(v.uv) : white, color_of(v.color));
    for (std::size_t i = 0; i < n_idx; ++i) list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + idx[i]));
  };
  if (!texture) {
    // No fringe is generated for raw triangles, so premultiplied values
    // can go straight to premultiplied blending.
    list_->PushTextureID(ImGui::GetIO().Fonts->TexID);
    set_mode(Mode::Premultiplied);
    emit([](Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); });
    list_->PopTextureID();
    return;
  }
  // Textures are straight RGBA: over part and additive part per vertex.
  list_->PushTextureID(texture);
  set_mode(Mode::Straight);
  emit([](Rgba c) { return over_part(c); });
  bool any_extra = false;
  for (const MeshVertex& v : vtx) {
    ImU32 e;
    any_extra |= additive_part(v.color, e);
  }
  if (any_extra) {
    set_mode(Mode::Additive);
    emit([](Rgba c) {
      ImU32 e;
      additive_part(c, e);
      return e;
    });
  }
  list_->PopTextureID();
}

void Painter::image(ImTextureID texture, Rect r, Vec2 uv0, Vec2 uv1, Rgba tint) {
  if (!texture) return;
  split(tint, [&](ImU32 col) { list_->AddImage(texture, iv(r.min), iv(r.max), iv(uv0), iv(uv1), col); });
}

void Painter::text(ImFont* font, float size, Vec2 pos, Rgba c, std::string_view s) {
  if (!list_ || s.empty()) return;
  if (!font) font = ImGui::GetFont();
  if (!font || !font->ContainerAtlas) return;
  if (size <= 0.0f) size = font->FontSize;
  list_->PushTextureID(font->ContainerAtlas->TexID);
  split(c, [&](ImU32 col) { list_->AddText(font, size, iv(pos), col, s.data(), s.data() + s.size()); });
  list_->PopTextureID();
}

Vec2 Painter::text_size(ImFont* font, float size, std::string_view s) {
  if (!font) font = ImGui::GetFont();
  if (!font) return {};
  if (size <= 0.0f) size = font->FontSize;
  ImVec2 v = font->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
  return {v.x, v.y};
}

void Painter::text_centered(ImFont* font, float size, Vec2 center, Rgba c, std::string_view s) {
  Vec2 sz = text_size(font, size, s);
  text(font, size, {center.x - sz.x * 0.5f, center.y - sz.y * 0.5f}, c, s);
}

void Painter::push_clip(Rect r) {
  if (list_) list_->PushClipRect(iv(r.min), iv(r.max), true);
}

void Painter::pop_clip() {
  if (list_) list_->PopClipRect();
}

void Painter::add_callback(std::unique_ptr<CallbackBase> cb) {
  if (!list_ || !runner_) return;
  set_mode(Mode::Straight);
  list_->AddCallback(paint_shim, cb.get());
  list_->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  runner_->callbacks_.push_back(std::move(cb));
}

// ---- frame ------------------------------------------------------------------------------

bool Frame::widget_has_keyboard_focus() const { return ImGui::GetIO().WantTextInput || ImGui::IsAnyItemActive(); }

bool Frame::popup_open() const {
  return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

void Frame::set_fullscreen(bool on) { runner_->fullscreen_request_ = on; }
void Frame::close() { runner_->close_requested_ = true; }
void Frame::capture(CaptureCallback done) {
  if (done) runner_->captures_.push_back(std::move(done));
}
void Frame::hide_pointer() { runner_->hide_pointer_ = true; }

void Runner::add_pre_frame_hook(std::function<void()> hook) {
  if (hook) hooks_.push_back(std::move(hook));
}

std::unique_ptr<SharedGlContext> Runner::create_shared_gl_context() {
  if (!second_context_allowed_ || !window_ || !gl_context_) return nullptr;
  // A hidden window made with the same attributes has the window's pixel
  // format, so a program drawn there once is compiled for the real thing.
  SDL_Window* hidden = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!hidden) return nullptr;
  SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(gl_context_));
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  SDL_GLContext shared = SDL_GL_CreateContext(hidden);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  // Creating a context makes it current: the window's goes back.
  SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(gl_context_));
  if (!shared) {
    SDL_DestroyWindow(hidden);
    return nullptr;
  }
  return std::make_unique<SharedGlContext>(hidden, shared);
}

SharedGlContext::~SharedGlContext() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
}

bool SharedGlContext::make_current() { return SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) == 0; }

void SharedGlContext::release() { SDL_GL_MakeCurrent(window_, nullptr); }

// ---- the loop ------------------------------------------------------------------------

namespace {

std::optional<Key> map_key(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_SPACE: return Key::Space;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    default: return std::nullopt;
  }
}

bool is_fullscreen(SDL_Window* w) {
  return (SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

RgbaImage read_back_buffer(int w, int h) {
  RgbaImage img;
  img.width = w;
  img.height = h;
  img.pixels.resize(static_cast<std::size_t>(w) * h * 4);
  std::vector<std::uint8_t> raw(img.pixels.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y)  // GL rows run bottom-up
    std::copy_n(raw.data() + static_cast<std::size_t>(h - 1 - y) * row, row,
                img.pixels.data() + static_cast<std::size_t>(y) * row);
  for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
  return img;
}

// SDL turns SIGTERM and SIGINT into a quit unless they were ignored when the
// program started; a hang-up ends the program the same way, and one ignored
// from the start (nohup) stays ignored.
volatile std::sig_atomic_t hang_up_seen = 0;

void on_hang_up(int) { hang_up_seen = 1; }

void end_on_hang_up() {
  struct sigaction current {};
  if (sigaction(SIGHUP, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction a {};
  a.sa_handler = on_hang_up;
  sigemptyset(&a.sa_mask);
  a.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &a, nullptr);
}

// SDL's video, timer and event parts, and the program's answers to signals
// and to a lost X server. An error text when no window can be had.
std::string start_sdl(const WindowOptions& options) {
  // The application id names the window's class for the window manager.
  if (!options.app_id.empty()) {
    setenv("SDL_VIDEO_X11_WMCLASS", options.app_id.c_str(), 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.app_id.c_str(), 1);
    SDL_SetHint(SDL_HINT_APP_NAME, options.app_id.c_str());
  }
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Before SDL opens the X connection: a server lost during start-up ends
  // the program as one lost later does.
  end_quietly_when_x_connection_breaks();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0)
    return std::string("SDL video: ") + SDL_GetError();
  end_on_hang_up();
  // Before the first GL screen exists, which reads these settings (and
  // after SDL's signal handlers, so that the folder goes at every end).
  if (options.second_gl_context) platform::use_private_shader_cache_if_disabled();
  // Without a display SDL falls back to drawing off screen: the program
  // would run, and sound, in a window nobody can see or close. Such a
  // driver is used only when asked for by name (SDL_VIDEODRIVER) or when
  // the run just captures its own picture.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!options.off_screen_ok && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strcmp(asked, driver) == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS);
    return "SDL video: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set or not reachable)";
  }
  return {};
}

// The window and what draws into it, from open_window to close_window.
struct LoopWindow {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  ImGuiContext* imgui = nullptr;
  // The size the window returns to when it leaves fullscreen.
  int windowed_w = 0;
  int windowed_h = 0;
};

void set_window_icon(SDL_Window* window, const std::optional<RgbaImage>& icon) {
  if (!icon || icon->width <= 0 || icon->height <= 0 ||
      icon->pixels.size() != static_cast<std::size_t>(icon->width) * icon->height * 4)
    return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon->pixels.data()), icon->width,
                                                      icon->height, 32, icon->width * 4, SDL_PIXELFORMAT_RGBA32);
  if (s) {
    SDL_SetWindowIcon(window, s);
    SDL_FreeSurface(s);
  }
}

// The window itself, asking for an OpenGL 3.3 core context to come.
std::string open_window(const WindowOptions& options, LoopWindow& w) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

  const PixelSize size = effective_inner_size(options);
  WindowOptions min_only;
  min_only.inner_size = options.min_inner_size;
  min_only.min_inner_size = {1.0f, 1.0f};
  const PixelSize min_size = effective_inner_size(min_only);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  w.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                              size.height, flags);
  if (!w.window) return std::string("SDL window: ") + SDL_GetError();
  SDL_SetWindowMinimumSize(w.window, min_size.width, min_size.height);
  note_x_connection(w.window);
  w.windowed_w = size.width;
  w.windowed_h = size.height;
  if (options.fullscreen) settle_fullscreen_without_wm(w.window, w.windowed_w, w.windowed_h);
  set_window_icon(w.window, options.icon);
  return {};
}

// The GL context, current on this thread; on failure the window goes too.
std::string create_gl_context(LoopWindow& w) {
  w.gl = SDL_GL_CreateContext(w.window);
  if (!w.gl) {
    std::string err = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
    SDL_DestroyWindow(w.window);
    w.window = nullptr;
    return err;
  }
  SDL_GL_MakeCurrent(w.window, w.gl);
  SDL_GL_SetSwapInterval(1);
  return {};
}

void start_imgui(LoopWindow& w) {
  IMGUI_CHECKVERSION();
  w.imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the toolkit writes no file of its own
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(w.window, w.gl);
  ImGui_ImplOpenGL3_Init("#version 330 core");
}

void close_window(LoopWindow& w) {
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(w.imgui);
  SDL_GL_DeleteContext(w.gl);
  SDL_DestroyWindow(w.window);
  // SDL itself stays initialised: detached threads (sound) may still use it
  // until the process ends.
}

// The frame's events, into `in`. False when the program is to end.
bool read_events(SDL_Window* window, FrameInput& in) {
  bool running = true;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    ImGui_ImplSDL2_ProcessEvent(&ev);
    switch (ev.type) {
      case SDL_QUIT: running = false; break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE && ev.window.windowID == SDL_GetWindowID(window)) running = false;
        break;
      case SDL_KEYDOWN:
        if (auto k = map_key(ev.key.keysym.sym)) {
          auto& n = in.key_presses[static_cast<std::size_t>(*k)];
          if (n < 255) ++n;
        }
        break;
      case SDL_MOUSEBUTTONDOWN: in.pointer_pressed = true; break;
      default: break;
    }
  }
  return running && hang_up_seen == 0;
}

void start_imgui_frame(SDL_Window* window) {
  ImGuiIO& io = ImGui::GetIO();
  ImGui_ImplOpenGL3_NewFrame();
  // The atlas is in its texture now: its pixels on this side (a few MB)
  // are not needed until a rebuild makes them again.
  if (io.Fonts->TexPixelsAlpha8 != nullptr || io.Fonts->TexPixelsRGBA32 != nullptr) io.Fonts->ClearTexData();
  ImGui_ImplSDL2_NewFrame();
  // On X11 the back end reads the pointer from the global state, which
  // SDL refreshes only on raw device motion and button presses: a warped
  // pointer (remote desktops, input tools) would stay where it was until
  // the next click. SDL's own position follows every motion the window
  // receives, so it is used while the pointer is over the window (or
  // held in it by a drag); once it has left, the back end's global
  // position still tells how far away it is.
  if (ImGui::IsMousePosValid(&io.MousePos) && SDL_GetMouseFocus() == window) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
  }
  ImGui::NewFrame();
}

// Seconds since the loop started.
struct LoopClock {
  Uint64 freq = SDL_GetPerformanceFrequency();
  Uint64 start = SDL_GetPerformanceCounter();
  double now() const { return static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(freq); }
};

// What ImGui and the window tell of this frame, beside the events.
void read_frame_state(SDL_Window* window, const LoopClock& clock, FrameInput& in) {
  const ImGuiIO& io = ImGui::GetIO();
  in.now = clock.now();
  in.dt = io.DeltaTime;
  in.pointer_delta = {io.MouseDelta.x, io.MouseDelta.y};
  if (ImGui::IsMousePosValid(&io.MousePos)) in.pointer_pos = Vec2{io.MousePos.x, io.MousePos.y};
  for (std::size_t b = 0; b < POINTER_BUTTONS; ++b) in.buttons_held[b] = io.MouseDown[b];
  in.fullscreen = is_fullscreen(window);
  in.content_rect = {{0, 0}, {io.DisplaySize.x, io.DisplaySize.y}};
  in.pixels_per_point = io.DisplayFramebufferScale.x > 0 ? io.DisplayFramebufferScale.x : 1.0f;
}

}  // namespace

struct RunnerAccess {
  static std::string run(const WindowOptions& options, AppCreator& creator);

 private:
  static void connect(Runner& runner, const LoopWindow& w, bool second_gl_context);
  // One turn of the loop after the events: false when the app asked to close.
  static bool run_frame(Runner& runner, Frame& frame, App& app, LoopWindow& w, const LoopClock& clock, FrameInput in);
  static void draw(Runner& runner, App& app, SDL_Window* window, float pixels_per_point);
  static void apply_fullscreen_request(Runner& runner, LoopWindow& w);
};

void RunnerAccess::connect(Runner& runner, const LoopWindow& w, bool second_gl_context) {
  runner.window_ = w.window;
  runner.gl_context_ = w.gl;
  runner.second_context_allowed_ = second_gl_context;
}

bool RunnerAccess::run_frame(Runner& runner, Frame& frame, App& app, LoopWindow& w, const LoopClock& clock,
                             FrameInput in) {
  for (auto& hook : runner.hooks_) hook();
  start_imgui_frame(w.window);
  read_frame_state(w.window, clock, in);

  frame.input_ = in;
  frame.background_ = Painter(ImGui::GetBackgroundDrawList(), &runner);
  frame.foreground_ = Painter(ImGui::GetForegroundDrawList(), &runner);
  runner.hide_pointer_ = false;

  app.update(frame);

  frame.background_.finish();
  frame.foreground_.finish();
  if (runner.hide_pointer_) ImGui::SetMouseCursor(ImGuiMouseCursor_None);
  ImGui::Render();
  draw(runner, app, w.window, in.pixels_per_point);
  SDL_GL_SwapWindow(w.window);
  apply_fullscreen_request(runner, w);
  return !runner.close_requested_;
}

// Renders the frame into the back buffer and hands it to the captures.
void RunnerAccess::draw(Runner& runner, App& app, SDL_Window* window, float pixels_per_point) {
  int fb_w = 0, fb_h = 0;
  SDL_GL_GetDrawableSize(window, &fb_w, &fb_h);
  glViewport(0, 0, fb_w, fb_h);
  glDisable(GL_SCISSOR_TEST);
  const Rgba cc_col = app.clear_color();
  glClearColor(cc_col.r / 255.0f, cc_col.g / 255.0f, cc_col.b / 255.0f, cc_col.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  g_render = {fb_w, fb_h, pixels_per_point};
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  runner.callbacks_.clear();

  if (!runner.captures_.empty() && fb_w > 0 && fb_h > 0) {
    auto captures = std::move(runner.captures_);
    runner.captures_.clear();
    RgbaImage img = read_back_buffer(fb_w, fb_h);
    for (std::size_t i = 0; i < captures.size(); ++i) {
      if (i + 1 == captures.size()) captures[i](std::move(img));
      else captures[i](RgbaImage(img));
    }
  }
}

void RunnerAccess::apply_fullscreen_request(Runner& runner, LoopWindow& w) {
  if (!runner.fullscreen_request_) return;
  if (*runner.fullscreen_request_ != is_fullscreen(w.window)) {
    if (*runner.fullscreen_request_) SDL_GetWindowSize(w.window, &w.windowed_w, &w.windowed_h);
    SDL_SetWindowFullscreen(w.window, *runner.fullscreen_request_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    settle_fullscreen_without_wm(w.window, w.windowed_w, w.windowed_h);
  }
  runner.fullscreen_request_.reset();
}

std::string RunnerAccess::run(const WindowOptions& options, AppCreator& creator) {
  if (std::string err = start_sdl(options); !err.empty()) return err;
  LoopWindow w;
  if (std::string err = open_window(options, w); !err.empty()) return err;
  if (std::string err = create_gl_context(w); !err.empty()) return err;
  start_imgui(w);

  platform::FrameLoopStop loop_stop;
  Runner runner;
  connect(runner, w, options.second_gl_context);
  CreationContext cc{&runner, w.window, w.gl, w.imgui};
  std::unique_ptr<App> app = creator(cc);

  const LoopClock clock;
  bool running = static_cast<bool>(app);
  Frame frame;
  frame.runner_ = &runner;
  // A library's exit() on another thread holds the loop here: the window
  // goes off the screen at once, while the rest of the ending takes its time.
  const std::function<void()> hide = [&w] { take_window_off_screen(w.window); };
  while (running) {
    loop_stop.frame_boundary(hide);
    FrameInput in;
    if (!read_events(w.window, in)) break;
    running = run_frame(runner, frame, *app, w, clock, in);
  }

  // Nothing waits to be saved: the process ends here, without waiting for
  // a program builder's step in flight or tearing GL down under it. The
  // window goes first, since the process's last threads may take a while.
  if (options.end_process_on_close) {
    take_window_off_screen(w.window);
    exit_process(0);
  }
  app.reset();
  runner.callbacks_.clear();
  close_window(w);
  return {};
}

std::string run_native(const WindowOptions& options, AppCreator creator) {
  if (!creator) return "no app creator";
  return RunnerAccess::run(options, creator);
}

}  // namespace miravel::gui
