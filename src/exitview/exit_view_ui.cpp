/*
 * Each frame, picks and loads the exit picture, turns an arriving picture into a texture, then
 * draws the sequence. run_exit_step supplies the real services (a blocking decode in screenshot
 * mode, a loader thread otherwise) to exit_choose_and_poll, then calls draw_exit_sequence. That
 * step follows plan_exit_frame: the picture through an exit program variant (plus the table
 * program when glow is on), or a plain cropped image when no program exists, then the flash and
 * the halo.
 */
#include <cmath>

#include "exitview/exit_draw.h"
#include "exitview/exit_files.h"
#include "platform/paths.h"
#include "tunnel/channel_look.h"

namespace miravel {

std::shared_ptr<ExitPictureTexture> make_exit_picture_texture(const gui::RgbaImage& image) {
  // create_texture gives GL_RGBA8 (so the shader's uSrgb is 0) with linear
  // filtering, clamped edges and no mipmaps.
  const gui::Texture t = gui::create_texture(image.width, image.height, image.pixels);
  // With no texture, plan.picture stays false and only the flash and halo are drawn.
  if (!t) return nullptr;
  return std::make_shared<ExitPictureTexture>(t);
}

void draw_exit_sequence(const ExitPictureView& view, const ExitStepInputs& in, gui::Painter& painter, gui::Rect rect) {
  if (!in.ended) return;
  const ExitPictureTexture* tex = view.texture.get();
  const bool have_texture = tex && tex->texture;
  const ExitFramePlan plan =
      plan_exit_frame(in.t_end, have_texture, have_texture ? static_cast<float>(tex->texture.width) : 0.0f,
                      have_texture ? static_cast<float>(tex->texture.height) : 0.0f, rect.width(), rect.height());
  if (!plan.any) return;
  if (plan.picture) {
    // One strength serves both cloud and glow, so the two effects are compiled in or out together.
    const ExitVariant variant = exit_variant_of(plan.fade_in, plan.fade_in, exit_texture_is_srgb(*tex));
    const GlProgram* program = in.program ? in.program(variant) : nullptr;
    // If the table program is missing, d.table stays unset and the paint callback binds texture 0
    // to uTable, so beams and glints read 0.
    const GlProgram* table = program && variant.glow ? in.program(EXIT_TABLE_VARIANT) : nullptr;
    if (program) {
      ExitDraw d;
      d.texture = view.texture;
      d.program = program->program;
      d.vertex_array = program->vertex_array;
      d.uv = plan.uv;
      d.t = plan.u;
      d.fade_in = plan.fade_in;
      if (table) {
        d.table_program = table->program;
        d.table_vertex_array = table->vertex_array;
        d.table = in.table;
      }
      add_exit_picture_paint(painter, rect, std::move(d));
    } else {
      // Without the exit program: the same crop, without effects.
      painter.image(tex->texture.id, rect, {plan.uv.x, plan.uv.y}, {plan.uv.x + plan.uv.w, plan.uv.y + plan.uv.h});
    }
  }
  if (plan.flash) painter.rect_filled(rect, gui::premultiply(255, 251, 242, plan.flash_alpha));
  if (plan.halo) {
    const gui::Vec2 centre = rect.center();
    for (const ExitHaloCircle& c : exit_halo(plan.u, rect.height())) {
      // Circles with zero alpha add nothing; the halo's base alpha falls to 0 as u reaches 6.
      if (c.alpha == 0 || !(c.radius > 0.0f)) continue;
      painter.circle_filled(centre, c.radius, gui::premultiply(255, 248, 235, c.alpha));
    }
  }
}

void run_exit_step(ExitPictureView& view, const ExitStepInputs& in, gui::Painter& painter, gui::Rect rect) {
  ExitChoiceServices services;
  services.list_pictures = [] { return list_exit_pictures(); };
  services.draw_number = [] { return random_channel_number(); };
  if (in.screenshot_mode) {
    // A screenshot shows one frozen moment: the picture is decoded in this frame.
    services.start_load = [](const std::string& path, const ExitPictureSlot& slot) {
      // Decoding runs before the lock, so the mutex is held only for the store; the poll in the
      // same call then finds the result.
      ExitPictureResult r = load_exit_picture(path_from_utf8(path));
      std::lock_guard<std::mutex> lock(slot->mutex);
      slot->value = std::move(r);
    };
  } else {
    services.start_load = [](const std::string& path, const ExitPictureSlot& slot) {
      start_exit_picture_loader(path, slot);
    };
  }
  ExitChoiceInputs choice;
  choice.progress = in.progress;
  choice.ended = in.ended;
  choice.exit_file = in.exit_file;
  if (std::optional<gui::RgbaImage> arrived = exit_choose_and_poll(view, choice, services)) {
    // The old texture is released before the new one is created.
    view.texture.reset();
    view.texture = make_exit_picture_texture(*arrived);
  }
  draw_exit_sequence(view, in, painter, rect);
}

}  // namespace miravel
