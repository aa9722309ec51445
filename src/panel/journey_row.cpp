#include <cmath>

#include "app/app.h"
#include "app/launch_settings.h"
#include "panel/control_panel.h"
#include "panel/panel_state.h"
#include "settings/names.h"
#include "tunnel/channel_look.h"

namespace miravel::panel {

void journey_controls_row(App& app, bool fullscreen, gui::Frame& frame) {
  JourneyClock& j = app.journey;
  // The length as minutes and seconds. The length is stored in whole
  // seconds, so the fields show those (299.6 s as 5 分 0 秒, never 60 秒).
  row_label("全程");
  ImGui::SameLine();
  auto [minutes, seconds] = journey_length_fields(j.length);
  bool changed = number_field("##minutes", minutes, 0.0f, 1440.0f, 0.2f, 0, " 分", 64.0f);
  ImGui::SameLine();
  changed = number_field("##seconds", seconds, 0.0f, 59.0f, 0.2f, 0, " 秒", 56.0f) || changed;
  if (changed) j.length = limit_journey_length(std::round(minutes * 60.0f + seconds));

  // The quick lengths. The one the fields show is lit, judged on the length
  // as it stands when the button is drawn (after an edit to its left).
  for (std::size_t i = 0; i < QUICK_LENGTHS.size(); ++i) {
    ImGui::SameLine();
    const QuickLength& q = QUICK_LENGTHS[i];
    if (selectable_button(q.label, lit_quick_length(j.length) == i)) j.length = q.seconds;
  }
  row_separator();

  // Start, pause, resume or restart: the same rule as the Space key.
  const std::string_view run = journey_run_label(j);
  if (ImGui::Button(std::string(run).c_str())) press_journey_run(j);
  // Back to the start, offered once the journey has left it.
  if (j.elapsed > 0.0f) {
    ImGui::SameLine();
    if (ImGui::Button("回到起點")) {
      j.elapsed = 0.0f;
      j.running = 0;
    }
  }
  // A new channel and its look.
  ImGui::SameLine();
  if (ImGui::Button("換一條通道")) {
    app.channel_number = random_channel_number();
    app.channel_look = ChannelLook::from_channel(app.channel_number);
  }
  // Into or out of fullscreen; the window reports the change in a later frame.
  ImGui::SameLine();
  if (ImGui::Button(fullscreen ? "離開全螢幕" : "全螢幕")) frame.set_fullscreen(!fullscreen);
  row_separator();

  // The sound struck when a journey ends.
  label("出定");
  hover_text(
      "全程走完時：背景音樂、背景音效停下來，沿途風光淡出，再敲一下這個收尾\n音量與尾音長短跟著「背景音效」那一列");
  for (std::size_t i = 0; i < END_SOUND_NAMES.size(); ++i) {
    ImGui::SameLine();
    if (selectable_button(END_SOUND_NAMES[i], app.audio_params.end_sound == i)) app.audio_params.end_sound = i;
  }
}

}  // namespace miravel::panel
