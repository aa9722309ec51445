// The breathing tab: the rhythm, the practice's length, sound and picture,
// and the start button.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include <imgui_internal.h>

#include "app/app.h"
#include "breath/breath_texts.h"
#include "panel/panel_sections.h"
#include "panel/tab_rules.h"
#include "platform/ui/fonts.h"
#include "settings/breath_phase.h"
#include "settings/names.h"

namespace miravel::panel {

namespace {

constexpr gui::Vec2 PATTERN_CARD_SIZE{122.0f, 50.0f};
constexpr float CUSTOM_FIELD_WIDTH = 110.0f;
constexpr float BREATH_VOLUME_WIDTH = 110.0f;
constexpr float PICTURE_SLIDER_WIDTH = 130.0f;
constexpr float BREATHE_AMOUNT_WIDTH = 90.0f;
constexpr gui::Vec2 START_BUTTON_MIN{180.0f, 32.0f};

// A custom-seconds field's id and its lowest value: inhale and exhale at least 1 s, the holds down
// to 0, which the row's note says skips that phase.
struct CustomField {
  const char* id;
  float lo;
};
// Inhale, hold, exhale, hold after exhale; the prefixes are the orb's phase names.
constexpr std::array<CustomField, 4> CUSTOM_FIELDS{
    {{"##inhale", 1.0f}, {"##hold", 0.0f}, {"##exhale", 1.0f}, {"##hold-after", 0.0f}}};

// Indexed with the same i as BREATH_BACKGROUND_NAMES in sound_row.
constexpr std::array<std::string_view, 3> BACKGROUND_HOVERS{
    "全黑底，只看光球",
    "通道在後面慢慢流動，調暗一些",
    "光球疊在通道的光核上，通道跟著一縮一放：吸氣往前衝、光變亮，屏息停住，呼氣慢慢退回、光變暗",
};

// A seconds field "吸氣 4.0 秒": dragged at 0.05 per point, kept at one
// decimal (the settings file's form), typed values held to lo..20 and a
// result that is not a number ignored.
bool seconds_field(const char* id, std::string_view prefix, float& value, float lo) {
  constexpr float HI = 20.0f;
  std::string format;
  // A '%' in the prefix is doubled so the printf-style format shows it as text; example "50%"
  // becomes "50%%".
  for (char c : prefix) {
    if (c == '%') format += '%';
    format += c;
  }
  format += ' ';
  format += number_format(1, " 秒");
  ImGui::SetNextItemWidth(CUSTOM_FIELD_WIDTH);
  // A value that is not finite is shown as lo, giving the drag a number to start from.
  float shown = std::isfinite(value) ? value : lo;
  // No change this frame means no write: the stored value stays as it was.
  if (!ImGui::DragFloat(id, &shown, 0.05f, lo, HI, format.c_str(), ImGuiSliderFlags_AlwaysClamp)) return false;
  if (!std::isfinite(shown)) return false;
  // Clamped, rounded to one decimal, then clamped again; example: a drag to 4.37 stores 4.4, a
  // typed 25 stores 20.
  value = std::clamp(round_to_decimals(std::clamp(shown, lo, HI), 1), lo, HI);
  return true;
}

// A percent slider followed by the text "%".
void pattern_cards(BreathSettings& b, gui::Rgba hint_color) {
  // Runs one index past BREATH_PATTERNS, and that extra index is the custom card, whose line shows
  // b.custom's durations.
  for (std::size_t i = 0; i <= BREATH_PATTERNS.size(); ++i) {
    if (i) ImGui::SameLine();
    const bool custom = i == BREATH_PATTERNS.size();
    const std::string_view name = custom ? BREATH_PATTERN_CUSTOM_NAME : BREATH_PATTERNS[i].name;
    const std::string line = breath_pattern_label(custom ? b.custom : BREATH_PATTERNS[i].durations());
    const std::array<std::string_view, 1> lines{line};
    // b.pattern holds the card's index, so the custom card is selected when it equals
    // BREATH_PATTERNS.size().
    const bool selected = b.pattern == i;
    if (card_button(name, card_label_job({PANEL_TITLE_COLOR, hint_color}, name, lines, selected), PATTERN_CARD_SIZE,
                    selected)) {
      b.pattern = i;
    }
  }
}

void custom_row(BreathSettings& b, gui::Rgba hint_color) {
  row_label("自訂秒數");
  for (std::size_t i = 0; i < CUSTOM_FIELDS.size(); ++i) {
    ImGui::SameLine();
    // Each field edits its own b.custom entry in place, labelled with that phase's name from
    // BREATH_PHASE_NAMES.
    seconds_field(CUSTOM_FIELDS[i].id, BREATH_PHASE_NAMES[i], b.custom[i], CUSTOM_FIELDS[i].lo);
  }
  ImGui::SameLine();
  label("屏息、停設成 0 就跳過那一段", hint_color, NOTE_TEXT_SIZE);
}

void length_row(BreathSettings& b, gui::Rgba hint_color) {
  row_label("練習時間");
  for (float minutes : BREATH_LENGTH_CHOICES) {
    ImGui::SameLine();
    // Selection goes through breath_length_selected rather than ==, and a click stores that
    // choice's minutes.
    if (selectable_button(breath_length_button_text(minutes), breath_length_selected(b.minutes, minutes))) {
      b.minutes = minutes;
    }
  }
  ImGui::SameLine();
  label(breath_length_summary(b), hint_color, HINT_TEXT_SIZE);
}

void sound_row(BreathSettings& b) {
  row_label("引導音");
  hover_text("音調：吸氣時往上滑、呼氣時往下滑\n氣息：吸、吐時一陣柔和的風聲");
  for (std::size_t i = 0; i < BREATH_GUIDE_NAMES.size(); ++i) {
    ImGui::SameLine();
    // b.guide holds the index of the chosen guide name; the background buttons below do the same
    // with b.background.
    if (selectable_button(BREATH_GUIDE_NAMES[i], b.guide == i)) b.guide = i;
  }
  row_separator();
  ImGui::Checkbox("換段提示音", &b.chime);
  hover_text("每換一段（吸、屏、呼）輕輕敲一聲");
  row_separator();
  label("音量");
  ImGui::SameLine();
  percent_slider("##guide-volume", b.volume, BREATH_VOLUME_WIDTH);
  row_separator();
  label("背景");
  for (std::size_t i = 0; i < BREATH_BACKGROUND_NAMES.size(); ++i) {
    ImGui::SameLine();
    if (selectable_button(BREATH_BACKGROUND_NAMES[i], b.background == i)) b.background = i;
    hover_text(BACKGROUND_HOVERS[i]);
  }
}

void picture_row(BreathSettings& b, CosmosSettings& c) {
  row_label("光球透明度");
  hover_text("0＝不透明；越大光球、光暈、光點越淡（中間的字不變）");
  ImGui::SameLine();
  percent_slider_with_sign("##orb-transparency", b.orb_transparency, PICTURE_SLIDER_WIDTH);
  row_separator();
  label("通道透明度");
  hover_text(
      "背景選「通道」或「融入通道」時看得到；0＝原本的樣子，越大通道越淡、後面的宇宙背景越清楚\n"
      "跟「宇宙背景」分頁的同一個設定");
  ImGui::SameLine();
  // Edits the same c.tunnel_transparency field that the cosmos tab's slider edits.
  percent_slider_with_sign("##tunnel-transparency", c.tunnel_transparency, PICTURE_SLIDER_WIDTH);
  row_separator();
  ImGui::Checkbox("宇宙背景", &c.enabled);
  hover_text("通道後面的宇宙景色（細節在「宇宙背景」分頁）");
  // Both groups are judged after this frame's clicks on the boxes before them.
  DisabledGroup cosmos_off(!c.enabled);
  ImGui::SameLine();
  ImGui::Checkbox("跟著呼吸一縮一放", &c.breathe);
  hover_text("吸氣時整片宇宙慢慢放大、變亮，呼氣時縮回、變暗");
  DisabledGroup breathe_off(!c.breathe);
  ImGui::SameLine();
  percent_slider("##breathe-amount", c.breathe_amount, BREATHE_AMOUNT_WIDTH);
  hover_text("幅度");
}

// A button of strong 16-point text, at least `min_size`.
bool strong_button(std::string_view text, gui::Vec2 min_size) {
  // The glyphs are requested before the text is measured.
  fonts::need_ui_glyphs(text);
  const ImGuiStyle& st = ImGui::GetStyle();
  const ImVec2 ts = fonts::strong_text_size(START_BUTTON_TEXT_SIZE, text);
  // Example: min 180 x 32, text 200 wide with 8 points of padding each side gives a width of 216;
  // shorter text keeps 180.
  const ImVec2 size(std::max(min_size.x, ts.x + st.FramePadding.x * 2.0f),
                    std::max(min_size.y, ts.y + st.FramePadding.y * 2.0f));
  // A button with no visible label; the strong text is drawn over it after, centred in its
  // rectangle.
  const bool clicked = ImGui::Button("##start", size);
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 pos(a.x + (size.x - ts.x) * 0.5f, a.y + (size.y - ts.y) * 0.5f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The style's text colour, so it follows the toolkit's colours.
  fonts::add_strong_text(dl, START_BUTTON_TEXT_SIZE, pos, ImGui::GetColorU32(ImGuiCol_Text), text);
  return clicked;
}

}  // namespace

void breath_pattern_section(PanelContext& ctx) {
  BreathSettings& b = ctx.app.breath;
  section_title_row("呼吸方式", PANEL_TITLE_COLOR,
                    "選一種節奏，按「開始呼吸練習」進入全畫面：光球變大時吸氣、停住時屏息、變小時呼氣", ctx.hint_color);
  pattern_cards(b, ctx.hint_color);
  // Drawn after the cards, so choosing 自訂 shows the row in the same frame.
  if (b.pattern == BREATH_PATTERN_CUSTOM) custom_row(b, ctx.hint_color);
}

void breath_options_section(PanelContext& ctx) {
  BreathSettings& b = ctx.app.breath;
  length_row(b, ctx.hint_color);
  sound_row(b);
  picture_row(b, ctx.app.cosmos);
}

void breath_start_row(PanelContext& ctx) {
  // Only raises the request flag; the practice is started wherever the context's flag is read.
  if (strong_button("開始呼吸練習", START_BUTTON_MIN)) ctx.breath_start_requested = true;
  ImGui::SameLine();
  label("背景音樂、環境聲照常播放；通道會先暫停。覺得不舒服就停下來，用自己舒服的節奏。", ctx.hint_color,
        NOTE_TEXT_SIZE);
}

}  // namespace miravel::panel
