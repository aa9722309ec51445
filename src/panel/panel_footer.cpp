#include <algorithm>
#include <cmath>
#include <string>

#include <imgui_internal.h>

#include "app/app.h"
#include "panel/control_panel.h"
#include "panel/panel_state.h"
#include "platform/ui/fonts.h"
#include "tunnel/channel_look.h"

namespace miravel::panel {

namespace {

constexpr const char* HISTORY_POPUP = "##history";
constexpr std::uint64_t CHANNEL_MAX = 999999;

// A button whose text is drawn as text: for texts that come from the
// settings file (its id comes from the ID stack, not from the text).
bool text_button(std::string_view text) {
  fonts::need_ui_glyphs(text);
  const ImGuiStyle& st = ImGui::GetStyle();
  const ImVec2 ts = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const ImVec2 size(ts.x + st.FramePadding.x * 2.0f, ts.y + st.FramePadding.y * 2.0f);
  const bool clicked = ImGui::InvisibleButton("##text", size);
  const bool hovered = ImGui::IsItemHovered();
  const bool held = ImGui::IsItemActive();
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b,
                    ImGui::GetColorU32(held      ? ImGuiCol_ButtonActive
                                       : hovered ? ImGuiCol_ButtonHovered
                                                 : ImGuiCol_Button),
                    st.FrameRounding);
  dl->AddText(ImVec2(a.x + st.FramePadding.x, a.y + st.FramePadding.y), ImGui::GetColorU32(ImGuiCol_Text), text.data(),
              text.data() + text.size());
  return clicked;
}

// Where the history popup was drawn last, so a click on the remember button
// beside it is told apart from a click inside it.
ImRect g_history_rect;
ImGuiID g_history_id = 0;

}  // namespace

unsigned history_popup_id() { return g_history_id; }

void history_row(std::string_view row_text, HistoryChoice& choice, std::string_view section) {
  if (text_button(row_text)) {
    choice.section = std::string(section);
    choice.remove = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::SmallButton("刪除")) {
    choice.section = std::string(section);
    choice.remove = true;
  }
}

void panel_footer(PanelContext& ctx) {
  App& app = ctx.app;
  // 1. Time.
  const float length = app.journey.length;
  const float elapsed = app.journey.elapsed;
  float shown = std::isnan(elapsed) ? length : std::isnan(length) ? elapsed : std::min(elapsed, length);
  row_label(clock_text(shown) + " / " + clock_text(length), PANEL_TITLE_COLOR);
  row_separator();

  // 2. Channel number.
  if (ImGui::Button("通道編號")) {
    app.channel_number = random_channel_number();
    app.channel_look = ChannelLook::from_channel(app.channel_number);
  }
  hover_text("按一下隨機換一條通道；右邊的數字也可以自己改");
  ImGui::SameLine();
  std::uint64_t number = app.channel_number;
  // Wide enough for six digits; a longer number from the settings file or
  // --seed widens the field rather than being cut.
  const float digits = ImGui::CalcTextSize(std::to_string(number).c_str()).x;
  const float width = std::max(80.0f, digits + 2.0f * ImGui::GetStyle().FramePadding.x + 4.0f);
  if (whole_number_field("##channel", number, CHANNEL_MAX, width)) {
    app.channel_number = number;
    app.channel_look = ChannelLook::from_channel(number);
  }
  row_separator();

  // 3. Remember, with the history popup on the secondary click.
  g_history_id = ImGui::GetID(HISTORY_POPUP);
  const bool popup_was_open = ImGui::IsPopupOpen(HISTORY_POPUP);
  bool remember = ImGui::Button("記住目前狀態");
  const ImRect button(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (popup_was_open && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !app.screenshot_mode()) {
    // The open popup blocks the button; a click on it still closes the popup
    // (the toolkit does that for a click outside) and remembers.
    const ImVec2 m = ImGui::GetIO().MousePos;
    if (button.Contains(m) && !g_history_rect.Contains(m)) remember = true;
  }
  hover_text(
      "左鍵：把全程、流動速度、旋轉方向、風格、通道編號、背景音樂、背景音效、沿途風光、面板是否釘住存起來，"
      "下次開啟照這個狀態\n右鍵：列出記住過的狀態，點一筆就回到那個狀態");
  ImGui::OpenPopupOnItemClick(HISTORY_POPUP, ImGuiPopupFlags_MouseButtonRight);
  if (remember && !app.screenshot_mode()) remember_current_state(app, ctx.now);
  // The popup opens under the button, never over it, so the button stays
  // there to be clicked.
  ImGui::SetNextWindowPos(ImVec2(button.Min.x, button.Max.y + 2.0f), ImGuiCond_Appearing);
  if (ImGui::BeginPopup(HISTORY_POPUP)) {
    if (ctx.rows.empty()) {
      label("還沒有記住過的狀態（先按左鍵記一次）");
    } else {
      label("回到記住過的狀態（最新的在上面）", ctx.hint_color, HINT_TEXT_SIZE);
      for (std::size_t i = 0; i < ctx.rows.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        history_row(ctx.rows[i].row_text, ctx.choice, ctx.rows[i].section);
        ImGui::PopID();
      }
    }
    {
      const ImVec2 p = ImGui::GetWindowPos();
      const ImVec2 s = ImGui::GetWindowSize();
      g_history_rect = ImRect(p.x, p.y, p.x + s.x, p.y + s.y);
    }
    ImGui::EndPopup();
  } else {
    g_history_rect = ImRect();
  }

  // 4. Defaults and pin.
  ImGui::SameLine();
  if (ImGui::Button("回到預設配置")) restore_default_settings(app);
  hover_text(
      "全程 5 分、流動速度標準、星雲、右旋、音樂、音效、沿途風光關閉且回到預設值、面板不釘住。"
      "通道編號與目前進度不變；要按「記住目前狀態」才會存起來");
  ImGui::SameLine();
  if (selectable_button("釘住面板", app.pinned != 0)) app.pinned = app.pinned ? 0 : 1;
  hover_text("釘住：面板一直顯示。不釘：滑鼠 3 秒不動就自動隱藏，動一下滑鼠再出現");
  row_separator();

  // 5. Save status.
  const SaveMessage message = save_status_message(app, ctx.now);
  if (!message.text.empty()) {
    label(message.text, message.warning ? PANEL_WARN_COLOR : PANEL_SAVED_COLOR);
  } else {
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
  }
}

}  // namespace miravel::panel
