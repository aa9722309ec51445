/*
 * Connects the panel's choose buttons to app.file_choice: each button opens the picture or the
 * sound dialog depending on its field, and poll_file_choice passes in the App fields that a
 * dialog's answer may write.
 */
#include "panel/file_choice.h"

#include "app/app.h"
#include "panel/panel_kit.h"

namespace miravel::panel {

bool choose_sound_file(App& app, FileChoiceField field) {
  if (field == FileChoiceField::exit_picture) return false;
  return app.file_choice.start(field);
}

bool choose_picture_file(App& app) { return app.file_choice.start(FileChoiceField::exit_picture); }

void choose_file_button(App& app, FileChoiceField field) {
  const bool picture = field == FileChoiceField::exit_picture;
  {
    // The inner scope ends the disabled group before the message is drawn, so the warning below
    // the button is never greyed.
    DisabledGroup wait(app.file_choice.open());
    if (ImGui::Button(picture ? "選圖片…" : "選音檔…")) {
      if (picture) {
        choose_picture_file(app);
      } else {
        choose_sound_file(app, field);
      }
    }
  }
  if (const std::optional<std::string_view> m = app.file_choice.message(field)) {
    ImGui::SameLine();
    warn(*m);
  }
}

void poll_file_choice(App& app) {
  app.file_choice.poll({app.exit_file, app.exit_scenery_on, app.audio_params.music_file, app.audio_params.effect_file});
}

}  // namespace miravel::panel
