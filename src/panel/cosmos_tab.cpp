// The cosmos tab: showing the background, its breathing, the kinds of scenes
// and how they follow one another.
#include <array>
#include <cfloat>
#include <string>
#include <string_view>

#include "app/app.h"
#include "panel/cosmos_playback.h"
#include "panel/panel_sections.h"
#include "panel/tab_rules.h"
#include "platform/ui/fonts.h"
#include "settings/names.h"
#include "settings/scenes.h"

namespace miravel::panel {

namespace {

constexpr float COSMOS_SLIDER_WIDTH = 120.0f;
constexpr float INTERVAL_SLIDER_WIDTH = 140.0f;
constexpr float SCENE_LIST_MAX_HEIGHT = 420.0f;
constexpr float SCENE_COMBO_WIDTH = 160.0f;
constexpr gui::Vec2 KIND_CARD_SIZE{128.0f, 44.0f};
constexpr float KIND_NAME_SIZE = 14.5f;
constexpr float KIND_DESCRIPTION_SIZE = 11.0f;

// Indexed with the same i as COSMOS_MODE_NAMES; the third entry, the fixed scene, is the mode
// tested as 2 below.
constexpr std::array<std::string_view, 3> MODE_HOVERS{
    "照「太陽→行星→地球月球→系外行星→小行星→銀河→星雲→仙女座→星系團→黑洞」的順序",
    "每次隨機挑一個（不會連續同一個）",
    "一直停在下面選的那一個",
};

void display_row(CosmosSettings& c) {
  heading_checkbox("##cosmos-on", "顯示宇宙背景", c.enabled);
  hover_text("通道後面畫上宇宙景色；通道暗的地方會透出來");
  row_separator();
  label("亮度");
  ImGui::SameLine();
  percent_slider("##brightness", c.brightness, COSMOS_SLIDER_WIDTH);
  row_separator();
  label("通道透明度");
  hover_text("0＝原本的樣子；越大通道越淡、後面的宇宙越清楚；100＝只看宇宙\n沒開宇宙背景時，通道只是變暗");
  ImGui::SameLine();
  percent_slider_with_sign("##tunnel-transparency", c.tunnel_transparency, COSMOS_SLIDER_WIDTH);
  row_separator();
  ImGui::Checkbox("顯示名稱", &c.names);
  hover_text("換景時左下角出現天體名稱，幾秒後淡掉");
}

void breathing_row(CosmosSettings& c) {
  ImGui::Checkbox("跟著呼吸一縮一放", &c.breathe);
  hover_text("呼吸練習進行中：吸氣時整片宇宙慢慢放大、變亮，屏息停住，呼氣時縮回、變暗\n沒在做呼吸練習時不影響");
  // Judged after this frame's click on the box.
  DisabledGroup off(!c.breathe);
  ImGui::SameLine();
  label("幅度");
  ImGui::SameLine();
  percent_slider("##breathe-amount", c.breathe_amount, COSMOS_SLIDER_WIDTH);
}

void kind_header_row(CosmosSettings& c, gui::Rgba hint_color) {
  section_title_row("景色", PANEL_TITLE_COLOR, "可以複選；有序＝由近到遠一路走到黑洞", hint_color);
  ImGui::SameLine();
  // 全選 sets every kind bit from ALL_COSMOS_KINDS, and 全關 clears them all.
  if (ImGui::SmallButton("全選")) c.kinds = ALL_COSMOS_KINDS;
  ImGui::SameLine();
  if (ImGui::SmallButton("全關")) c.kinds = 0;
}

void kind_cards(CosmosSettings& c, gui::Rgba hint_color) {
  // Indexed by card number, so it must cover every entry of COSMOS_KINDS.
  const std::array<std::string, 10>& hovers = cosmos_kind_hover_texts();
  for (std::size_t i = 0; i < COSMOS_KINDS.size(); ++i) {
    // Five cards per row: rows start at i = 0 and i = 5.
    if (i % 5 != 0) ImGui::SameLine();
    const std::uint32_t bit = 1u << i;
    const bool selected = (c.kinds & bit) != 0;
    const std::array<std::string_view, 1> lines{COSMOS_KINDS[i].description};
    CardLabelJob job = card_label_job({PANEL_TITLE_COLOR, hint_color}, COSMOS_KINDS[i].name, lines, selected);
    job.lines[0].size = KIND_NAME_SIZE;
    job.lines[1].size = KIND_DESCRIPTION_SIZE;
    if (card_button(COSMOS_KINDS[i].name, job, KIND_CARD_SIZE, selected)) c.kinds ^= bit;
    hover_text(hovers[i]);
  }
}

void fixed_scene_list(CosmosSettings& s) {
  const std::array<std::string, 26>& entries = cosmos_scene_entries();
  // An out-of-range stored index is shown as the last scene; example: fixed 99 with N scenes shows
  // scene N - 1.
  const std::size_t fixed = std::min<std::uint64_t>(s.fixed, SCENES.size() - 1);
  ImGui::SetNextItemWidth(SCENE_COMBO_WIDTH);
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, SCENE_LIST_MAX_HEIGHT));
  // When the list is closed nothing more is drawn, and EndCombo must then be skipped as the
  // toolkit requires.
  if (!ImGui::BeginCombo("##fixed", SCENES[fixed].chinese.data())) return;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Each entry gets its own id scope, so the entries' ids cannot clash.
    ImGui::PushID(static_cast<int>(i));
    // Only a different index is written; picking the shown entry while s.fixed is out of range
    // still writes that entry's index.
    if (ImGui::Selectable(entries[i].c_str(), i == fixed) && i != s.fixed) s.fixed = i;
    // Moves the focus to the current scene when the list opens.
    if (i == fixed && ImGui::IsWindowAppearing()) ImGui::SetItemDefaultFocus();
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

}  // namespace

void cosmos_playback_section(CosmosSettings& s, gui::Rgba hint_color) {
  row_label("播放");
  for (std::size_t i = 0; i < COSMOS_MODE_NAMES.size(); ++i) {
    ImGui::SameLine();
    if (selectable_button(COSMOS_MODE_NAMES[i], s.mode == i)) s.mode = i;
    hover_text(MODE_HOVERS[i]);
  }
  row_separator();
  // Mode 2 is the fixed scene: it shows the scene list in place of the interval and the next-scene
  // button.
  if (s.mode == 2) {
    label("固定在");
    ImGui::SameLine();
    fixed_scene_list(s);
  } else {
    label("每個景");
    ImGui::SameLine();
    // Whole seconds, the settings file's form.
    whole_slider("##interval", s.interval_sec, 10.0f, 600.0f, " 秒", INTERVAL_SLIDER_WIDTH);
    ImGui::SameLine();
    if (ImGui::Button("下一個")) press_next_scene(s);
  }
  row_separator();
  label(cosmos_now_text(s), hint_color);
}

void cosmos_display_rows(PanelContext& ctx) {
  display_row(ctx.app.cosmos);
  breathing_row(ctx.app.cosmos);
}

void cosmos_kind_section(PanelContext& ctx) {
  CosmosSettings& c = ctx.app.cosmos;
  kind_header_row(c, ctx.hint_color);
  kind_cards(c, ctx.hint_color);
  // The playback widgets' ids are placed under "playback", apart from the tab's other ids.
  ImGui::PushID("playback");
  cosmos_playback_section(c, ctx.hint_color);
  ImGui::PopID();
}

}  // namespace miravel::panel
