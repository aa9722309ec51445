// The sound-effect row of the sound tab: the periodic struck sound, how often
// and how long it rings, its volume and the test strike.
#include <cstdint>

#include "app/app.h"
#include "panel/file_choice.h"
#include "panel/panel_sections.h"
#include "settings/names.h"

namespace miravel::panel {

namespace {

constexpr float EFFECT_SLIDER_WIDTH = 80.0f;

// The tail matters for the bowl and the bell, and for the end sound.
bool tail_control_enabled(const AudioParams& a) {
  return a.effect_sound == 1 || a.effect_sound == 2 || a.end_sound != 0;
}

}  // namespace

void sound_effect_section(PanelContext& ctx) {
  App& app = ctx.app;
  AudioParams& a = app.audio_params;

  // 1. The switch, its text strong and gold.
  heading_checkbox("##effects-on", "背景音效", a.effects_on);

  // 2. The sound.
  for (std::size_t i = 0; i < EFFECT_SOUND_NAMES.size(); ++i) {
    ImGui::SameLine();
    if (selectable_button(EFFECT_SOUND_NAMES[i], a.effect_sound == i)) a.effect_sound = i;
  }

  // 3. The user's own file.
  if (a.effect_sound == 3) {
    ImGui::SameLine();
    choose_file_button(app, FileChoiceField::effect_file);
    ImGui::SameLine();
    label(chosen_file_label(a.effect_file), ctx.hint_color);
    if (app.effect_player.failed()) {
      ImGui::SameLine();
      warn("這個檔案播不出來");
    }
  }

  // 4. How often; the field keeps one decimal, the settings file's form.
  ImGui::SameLine();
  label("每");
  ImGui::SameLine();
  number_field("##interval", a.effect_interval, 0.5f, 3600.0f, 0.1f, 1, " 秒", EFFECT_SLIDER_WIDTH);
  ImGui::SameLine();
  label("敲一下");

  // 5. The tail.
  {
    const bool enabled = tail_control_enabled(a);
    const std::string_view tail_hover =
        enabled ? "頌缽、引磬的餘音長短（1 倍＝原本），出定的收尾音也照這個；下一次敲擊開始生效"
                : "只有頌缽、引磬有尾音可以調（音效或出定選了其中一個才能調）";
    DisabledGroup disabled(!enabled);
    ImGui::SameLine();
    label("尾音");
    hover_text(tail_hover);
    ImGui::SameLine();
    step_slider("##tail", a.tail, 0.2f, 4.0f, 0.05f, 2, " 倍", EFFECT_SLIDER_WIDTH);
    hover_text(tail_hover);
  }

  // 6. Volume.
  ImGui::SameLine();
  label("音量");
  ImGui::SameLine();
  percent_slider("##volume", a.effect_volume, EFFECT_SLIDER_WIDTH);

  // 7. The test strike: the own file through its player, else one strike
  // of the chosen sound by the audio thread (also while periodic strikes are
  // off; presses between two blocks make one strike).
  ImGui::SameLine();
  if (ImGui::Button("試敲")) {
    if (a.effect_sound == 3) {
      app.effect_player.play_once(app.mci);
    } else {
      app.audio.test_strike();
    }
  }

  // 8. No usable device, or one that keeps refusing the sound.
  const AudioStatus status = app.audio.current_status();
  if (status == AudioStatus::NoDevice || status == AudioStatus::WriteFailing) {
    ImGui::SameLine();
    warn("找不到可用的音效裝置");
  }
}

}  // namespace miravel::panel
