#include "panel/control_panel.h"

#include <algorithm>
#include <vector>

#include "app/app.h"
#include "panel/panel_state.h"
#include "platform/ui/fonts.h"

namespace miravel::panel {

namespace {

// Every text size the panel draws with, asked for in each frame so the
// widget atlas gets them all in one build.
constexpr float PANEL_TEXT_SIZES[] = {DEFAULT_TEXT_SIZE, TAB_TEXT_SIZE,     HINT_TEXT_SIZE,
                                      NOTE_TEXT_SIZE,    CAPTION_TEXT_SIZE, 15.0f};
constexpr float STRONG_TEXT_SIZES[] = {DEFAULT_TEXT_SIZE, TAB_TEXT_SIZE, START_BUTTON_TEXT_SIZE};

constexpr float PANEL_TOP = 18.0f;

}  // namespace

void show_control_panel(App& app, gui::Frame& frame) {
  const gui::FrameInput& in = frame.input();
  for (float size : PANEL_TEXT_SIZES) fonts::ui_font(size);
  for (float size : STRONG_TEXT_SIZES) fonts::strong_ui_font(size);

  // The rows change only with the document (for 20,000 states they take up
  // to a tenth of a second to build): kept until its revision moves on.
  const std::vector<RememberedStateRow>& rows = remembered_state_rows(app.remembered_rows, app.settings);
  HistoryChoice choice;
  PanelContext ctx{app, frame.fullscreen(), frame, in.now, PANEL_HINT_COLOR, rows, choice};

  const gui::Rect content = in.content_rect;
  ImGui::SetNextWindowPos(ImVec2(content.min.x + content.width() * 0.5f, content.min.y + PANEL_TOP), ImGuiCond_Always,
                          ImVec2(0.5f, 0.0f));
  // A panel taller or wider than the window scrolls inside it.
  ImGui::SetNextWindowSizeConstraints(
      ImVec2(0.0f, 0.0f), ImVec2(std::max(content.width(), 1.0f), std::max(content.height() - PANEL_TOP, 1.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14.0f, 10.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, gui::to_imgui_color(gui::Rgba{10, 11, 17, 215}));
  ImGui::PushStyleColor(ImGuiCol_Border, gui::to_imgui_color(gui::Rgba{33, 36, 47, 70}));
  ImGui::PushStyleColor(ImGuiCol_BorderShadow, IM_COL32(0, 0, 0, 0));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_HorizontalScrollbar;
  // The picture of a screenshot depends on its options alone: no hover, no
  // click from wherever the pointer happens to rest.
  if (app.screenshot_mode()) flags |= ImGuiWindowFlags_NoInputs;
  const bool open = ImGui::Begin(PANEL_WINDOW_ID, nullptr, flags);
  // Tooltips and popups keep the toolkit's own frame.
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
  if (open) panel_tab_body(ctx);
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  ImGui::End();
  app.panel_rect = gui::Rect{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}};

  if (!choice.section) return;
  if (choice.remove) {
    delete_remembered_state(app, *choice.section, in.now);
  } else {
    apply_remembered_state(app, *choice.section);
  }
}

}  // namespace miravel::panel
