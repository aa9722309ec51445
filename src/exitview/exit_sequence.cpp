#include "exitview/exit_sequence.h"

#include <algorithm>
#include <cmath>

#include "platform/paths.h"

namespace miravel {
namespace {

// lo..hi, with lo winning when the bounds cross; NaN gives lo.
float limit(float v, float lo, float hi) {
  if (!(v > lo)) return lo;
  return v < hi ? v : std::max(lo, hi);
}

float smooth01(float c) {
  c = limit(c, 0.0f, 1.0f);
  return c * c * (3.0f - 2.0f * c);
}

// A byte from a value in byte units: limited to 0..255, fraction cut off.
std::uint8_t byte_of(float v) { return static_cast<std::uint8_t>(limit(v, 0.0f, 255.0f)); }

}  // namespace

std::optional<gui::RgbaImage> exit_choose_and_poll(ExitPictureView& view, const ExitChoiceInputs& in,
                                                   const ExitChoiceServices& services) {
  // 1. A new journey (progress back under a half) gets a new random picture.
  if (in.progress < 0.5f && !in.ended) view.pick.reset();
  // 2. Nothing is chosen, polled or drawn before three quarters of the way.
  if (!(in.progress >= EXIT_SHOWS_FROM_PROGRESS) && !in.ended) return std::nullopt;

  // 3. The wanted path: the chosen file, else this journey's folder pick.
  std::string wanted;
  if (in.exit_file && !in.exit_file->empty()) {
    wanted = *in.exit_file;
  } else {
    if (!view.pick && services.list_pictures) {
      const std::vector<std::filesystem::path> list = services.list_pictures();
      if (!list.empty()) {
        const std::uint64_t n = services.draw_number ? services.draw_number() : 0;
        view.pick = path_to_utf8(list[static_cast<std::size_t>(n % list.size())]);
      }
    }
    if (view.pick) wanted = *view.pick;
  }

  // 4. Another picture: forget the old one and start loading the new one.
  if (wanted != view.loaded_path) {
    view.loaded_path = wanted;
    view.texture.reset();
    view.error.reset();
    view.slot.reset();
    if (!wanted.empty()) {
      view.slot = make_exit_picture_slot();
      if (services.start_load) services.start_load(wanted, view.slot);
    }
  }

  // 5. Poll the load in progress.
  if (!view.slot) return std::nullopt;
  std::optional<ExitPictureResult> result = take_exit_picture_result(view.slot);
  if (!result) return std::nullopt;
  view.slot.reset();
  if (auto* image = std::get_if<gui::RgbaImage>(&*result)) return std::move(*image);
  view.error = std::move(std::get<std::string>(*result));
  return std::nullopt;
}

float exit_zoom(float u) { return 1.0f + 0.13f * (1.0f - std::exp(-u / 0.85f)) + std::min(0.0009f * u, 0.12f); }

ExitUv exit_view_uv(float tw, float th, float W, float H, float zoom) {
  const float ap = tw / std::max(th, 1.0f);
  const float as = W / std::max(H, 1.0f);
  float w0 = 1.0f, h0 = 1.0f;
  if (ap > as) {
    w0 = as / ap;
  } else if (as > 0.0f) {
    h0 = ap / as;
  }
  // A degenerate window or picture (zero or non-finite sizes) shows the whole picture.
  if (!std::isfinite(w0) || !(w0 > 0.0f)) w0 = 1.0f;
  if (!std::isfinite(h0) || !(h0 > 0.0f)) h0 = 1.0f;
  if (!std::isfinite(zoom) || !(zoom >= 1.0f)) zoom = 1.0f;
  ExitUv uv;
  uv.w = std::min(w0, 1.0f) / zoom;
  uv.h = std::min(h0, 1.0f) / zoom;
  uv.x = limit(0.5f - uv.w / 2.0f, 0.0f, 1.0f - uv.w);
  uv.y = limit(0.46f - uv.h / 2.0f, 0.0f, 1.0f - uv.h);
  return uv;
}

float exit_fade_in(float u) { return smooth01(std::min(u / 3.6f, 1.0f)); }

float exit_flash_alpha(float t) {
  float a = std::min(t / EXIT_FLASH_RISE, 1.0f);
  const float u = t - EXIT_FLASH_RISE;
  if (u > 0.0f) a *= 1.0f - smooth01(std::min(u / 2.4f, 1.0f));
  return std::isfinite(a) ? a : 0.0f;
}

std::uint8_t exit_alpha_byte(float a) { return byte_of(a * 255.0f); }

std::array<ExitHaloCircle, 10> exit_halo(float u, float H) {
  const float g = limit(u / 6.0f, 0.0f, 1.0f);
  const float base = (1.0f - g) * (1.0f - g) * 0.35f * 255.0f * 0.12f;
  std::array<ExitHaloCircle, 10> out{};
  for (int i = 0; i < 10; ++i) {
    const float f = 1.0f - static_cast<float>(i) / 10.0f;
    out[static_cast<std::size_t>(i)].radius = f * 0.55f * H;
    out[static_cast<std::size_t>(i)].alpha = byte_of((1.0f - 0.6f * f) * base);
  }
  return out;
}

ExitFramePlan plan_exit_frame(float t_end, bool have_texture, float tex_w, float tex_h, float W, float H) {
  ExitFramePlan plan;
  const float t = t_end - EXIT_FLASH_DELAY;
  if (!(t > 0.0f)) return plan;  // before the flash (or a time that is not a number)
  plan.any = true;
  plan.t = t;
  plan.u = t - EXIT_FLASH_RISE;
  if (plan.u > 0.0f && have_texture) {
    plan.picture = true;
    plan.uv = exit_view_uv(tex_w, tex_h, W, H, exit_zoom(plan.u));
    plan.fade_in = exit_fade_in(plan.u);
    plan.halo = plan.u < 6.0f;
  }
  const float a = exit_flash_alpha(t);
  plan.flash = a > 0.002f;
  plan.flash_alpha = exit_alpha_byte(a);
  return plan;
}

}  // namespace miravel
