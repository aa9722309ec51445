#pragma once
// The exit sequence's rules and arithmetic, free of GL and window code: which
// picture is wanted and when it loads, the crop and zoom, the flash and the
// halo. The GUI side (exit_view_ui.cpp) turns the results into a texture and
// paint records.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exitview/exit_loader.h"

namespace miravel {

// The loaded picture's texture; defined and released by the GUI side.
struct ExitPictureTexture;

// What the App keeps of the exit picture between frames.
struct ExitPictureView {
  std::shared_ptr<ExitPictureTexture> texture;  // none until a picture arrived
  std::string loaded_path;                      // loaded, loading or failed; empty = none
  std::optional<std::string> error;             // the load error of loaded_path
  std::optional<std::string> pick;              // this journey's random folder pick
  ExitPictureSlot slot;                         // the load in progress; empty = none
};

// The exit picture shows from this journey progress on (and after the end).
inline constexpr float EXIT_SHOWS_FROM_PROGRESS = 0.75f;

struct ExitChoiceInputs {
  float progress = 0.0f;  // journey progress p
  bool ended = false;
  const std::string* exit_file = nullptr;  // empty = random folder picture
};

// How the choosing step reaches the world; tests replace these.
struct ExitChoiceServices {
  std::function<std::vector<std::filesystem::path>()> list_pictures;  // the folder's pictures, sorted
  std::function<std::uint64_t()> draw_number;                         // 0..999999
  // Starts a load of path into slot (a loader thread, or at once in
  // screenshot mode).
  std::function<void(const std::string& path, const ExitPictureSlot& slot)> start_load;
};

// One frame of choosing, loading and polling. Returns the picture that arrived
// in this frame, for the caller to turn into the view's texture (releasing the
// old one first); an arriving error text goes into view.error.
std::optional<gui::RgbaImage> exit_choose_and_poll(ExitPictureView& view, const ExitChoiceInputs& in,
                                                   const ExitChoiceServices& services);

// ---- drawing arithmetic ------------------------------------------------------------

// Seconds from the journey's end to the flash, and the flash's rise.
inline constexpr float EXIT_FLASH_DELAY = 1.4f;
inline constexpr float EXIT_FLASH_RISE = 0.16f;

// Where the picture's texture is shown: left, top, width, height in texture
// coordinates with y downwards.
struct ExitUv {
  float x = 0.0f, y = 0.0f, w = 1.0f, h = 1.0f;
};

float exit_zoom(float u);
// Cover crop of a tw × th picture for a W × H window at the given zoom,
// centred across and at 0.46 of the height, never leaving the picture.
ExitUv exit_view_uv(float tw, float th, float W, float H, float zoom);
// smoothstep of min(u / 3.6, 1): strength of the shader's moving effects.
float exit_fade_in(float u);
// Flash strength at t seconds after the delay (u = t − rise).
float exit_flash_alpha(float t);
// a × 255 limited to 0..255, fraction cut off; NaN gives 0.
std::uint8_t exit_alpha_byte(float a);

struct ExitHaloCircle {
  float radius = 0.0f;
  std::uint8_t alpha = 0;  // unmultiplied alpha of rgb(255, 248, 235)
};
// The ten halo circles, largest first, for u seconds of picture in a window H high.
std::array<ExitHaloCircle, 10> exit_halo(float u, float H);

// Everything the draw step decides for one frame, given the time since the end.
struct ExitFramePlan {
  bool any = false;      // false: nothing at all is drawn (t ≤ 0)
  float t = 0.0f;        // seconds since the flash began
  float u = 0.0f;        // seconds since the picture came into view
  bool picture = false;  // the picture shows (u > 0 and a texture exists)
  ExitUv uv;
  float fade_in = 0.0f;
  bool flash = false;            // the flash is strong enough to be drawn (a > 0.002)
  std::uint8_t flash_alpha = 0;  // unmultiplied alpha of rgb(255, 251, 242)
  bool halo = false;
};
ExitFramePlan plan_exit_frame(float t_end, bool have_texture, float tex_w, float tex_h, float W, float H);

}  // namespace miravel
