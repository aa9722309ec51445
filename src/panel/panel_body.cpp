/*
 * Draws the panel body: a row of tab buttons with the sound summary beside it, then the chosen
 * tab's sections, then the footer and the key help. Each section runs inside in_section, which
 * pushes an ImGui id for that section and pops it when the section returns. Because of this,
 * buttons with the same text in different sections get different ids. The breathing tab gathers a
 * start request from its rows and starts the practice only after its caption has been drawn.
 */
#include <array>
#include <string_view>
#include <variant>

#include "app/app.h"
#include "breath/breath_practice.h"
#include "panel/control_panel.h"
#include "panel/panel_sections.h"
#include "panel/panel_state.h"

namespace miravel::panel {

namespace {

// Indexed by app.panel_tab. The switch in panel_tab_body maps 0..3 to the four tab functions in
// this same order.
constexpr std::array<std::string_view, 4> PANEL_TAB_NAMES{"通道", "背景聲音", "呼吸練習", "宇宙背景"};

constexpr std::string_view KEY_HELP =
    "空白鍵 開始／暫停　R 換一條通道　S 換風格　↑↓ 流動速度　P 釘住／不釘　F11 全螢幕　Esc 離開全螢幕／回到起點";
constexpr std::string_view SOUND_CAPTION =
    "這些都是用程式即時合成的聲音，只是聲音本身，不代表任何療效。雙耳節拍要戴耳機才聽得出來。";
constexpr std::string_view BREATH_CAPTION = "這只是節奏與聲音的引導，不代表任何療效。";
constexpr std::string_view COSMOS_CAPTION = "景色全部是程式即時畫出來的示意，不是照片；系外行星的樣子是想像。";

// Each section under its own id, so equal button texts in two sections
// never share an id.
template <class F>
auto in_section(const char* id, F&& draw) {
  ImGui::PushID(id);
  // The pop sits in a destructor, so the id is popped after draw() has returned. draw()'s result,
  // or void, is handed back to the caller.
  struct Pop {
    ~Pop() { ImGui::PopID(); }
  } pop;
  return draw();
}

void tunnel_tab(PanelContext& ctx) {
  in_section("journey", [&] { journey_controls_row(ctx.app, ctx.fullscreen, ctx.frame); });
  in_section("tunnel", [&] { tunnel_tab_rows(ctx); });
  in_section("exit", [&] { exit_scenery_section(ctx); });
}

void sound_tab(PanelContext& ctx) {
  in_section("journey", [&] { journey_controls_row(ctx.app, ctx.fullscreen, ctx.frame); });
  section_title_row("快速預設", PANEL_TITLE_COLOR, "點一下：套用音高、節拍、波形調制、環境聲與全程時間，並打開背景音樂",
                    PANEL_HINT_COLOR);
  // quick_preset_rows reports the clicked preset's index. The preset is applied only after
  // in_section has returned.
  const std::optional<std::size_t> preset = in_section("presets", [&] { return quick_preset_rows(ctx); });
  if (preset) apply_quick_preset(ctx.app, *preset);
  vertical_space(4.0f);
  in_section("ambience", [&] { ambience_section(ctx); });
  vertical_space(4.0f);
  in_section("music", [&] { music_section(ctx); });
  vertical_space(2.0f);
  in_section("effects", [&] { sound_effect_section(ctx); });
  caption(SOUND_CAPTION);
}

void breath_tab(PanelContext& ctx) {
  // Cleared before the rows that may set it. The practice itself starts below, after the caption.
  ctx.breath_start_requested = false;
  in_section("pattern", [&] { breath_pattern_section(ctx); });
  vertical_space(4.0f);
  in_section("options", [&] { breath_options_section(ctx); });
  vertical_space(2.0f);
  in_section("start", [&] { breath_start_row(ctx); });
  caption(BREATH_CAPTION);
  if (ctx.breath_start_requested) {
    App& app = ctx.app;
    start_breath_practice({app.breath, app.journey, app.last_activity}, ctx.now);
  }
}

void cosmos_tab(PanelContext& ctx) {
  in_section("display", [&] { cosmos_display_rows(ctx); });
  // create_app keeps an empty text while that program is simply not built.
  if (const auto* error = std::get_if<std::string>(&ctx.app.cosmos_program); error && !error->empty()) {
    warn("這台電腦畫不出宇宙背景：" + *error);
  }
  in_section("kinds", [&] { cosmos_kind_section(ctx); });
  caption(COSMOS_CAPTION);
}

}  // namespace

void panel_tab_bar(App& app) {
  ImGui::PushID("tabs");
  for (std::size_t i = 0; i < PANEL_TAB_NAMES.size(); ++i) {
    if (i) ImGui::SameLine();
    if (selectable_button(PANEL_TAB_NAMES[i], app.panel_tab == i, {TAB_TEXT_SIZE, true})) app.panel_tab = i;
  }
  ImGui::PopID();
  const std::string summary = sound_summary_text(app.audio_params, app.ring_wave);
  if (!summary.empty()) {
    ImGui::SameLine();
    label(summary, PANEL_SUMMARY_COLOR, HINT_TEXT_SIZE);
  }
}

void panel_tab_body(PanelContext& ctx) {
  panel_tab_bar(ctx.app);
  ImGui::Separator();
  // A panel_tab above 3 draws no tab body, only the bar, the separators, the footer and the key
  // help.
  switch (ctx.app.panel_tab) {
    case 0: tunnel_tab(ctx); break;
    case 1: sound_tab(ctx); break;
    case 2: breath_tab(ctx); break;
    case 3: cosmos_tab(ctx); break;
    default: break;
  }
  ImGui::Separator();
  in_section("footer", [&] { panel_footer(ctx); });
  // Only the breathing tab leaves out the key help.
  if (ctx.app.panel_tab != 2) label(KEY_HELP, PANEL_HINT_COLOR, HINT_TEXT_SIZE);
}

}  // namespace miravel::panel
