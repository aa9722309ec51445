// The tunnel tab's own rows: flow and spin, style, the 曲速 style's colour and
// motion, the scenery shapes and the flying characters.
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "app/app.h"
#include "panel/panel_sections.h"
#include "settings/names.h"

namespace miravel::panel {

namespace {

// A button's text and the value a click stores.
struct NumberChoice {
  std::string_view text;
  float value;
};

// Every value lies in the flow slider's 0..5 range, so a button and the slider edit the same
// number.
constexpr std::array<NumberChoice, 6> FLOW_CHOICES{
    {{"靜止", 0.0f}, {"慢", 0.5f}, {"標準", 1.0f}, {"快", 2.0f}, {"很快", 3.5f}, {"最快", 5.0f}}};
constexpr std::array<NumberChoice, 4> WARP_SPEED_CHOICES{
    {{"巡航", 0.6f}, {"標準", 1.5f}, {"高速", 3.0f}, {"極速", 5.0f}}};
// The swirl is shown by a percent slider, so 0.25 and 0.7 read as 25 and 70 percent.
constexpr std::array<NumberChoice, 3> WARP_SWIRL_CHOICES{{{"直衝", 0.0f}, {"微旋", 0.25f}, {"漩渦", 0.7f}}};

// Indexed by the same row as WARP_COLOR_NAMES, one hover per colour button.
constexpr std::array<std::string_view, 3> WARP_COLOR_HOVERS{
    "每個通道編號一種配色、光絲疏密、螺旋程度與速度（按「換一條通道」看下一種）",
    "七彩顏色沿著圓周排開，一邊衝一邊流轉", "只用一個顏色，靠深淺變化"};

constexpr float WARP_SLIDER_WIDTH = 130.0f;
constexpr float SMALL_SLIDER_WIDTH = 80.0f;

// A number value's buttons, each highlighted while the value is within
// 0.001 of it.
template <std::size_t N>
void number_buttons(const std::array<NumberChoice, N>& choices, float& value) {
  // The 0.001 tolerance lets a value reached with the slider's steps still highlight its button
  // despite float rounding.
  for (const NumberChoice& c : choices) {
    ImGui::SameLine();
    if (selectable_button(c.text, std::fabs(value - c.value) < 0.001f)) value = c.value;
  }
}

template <std::size_t N>
void choice_buttons(const std::array<std::string_view, N>& names, std::uint64_t& value) {
  // The stored value is the row index; a value past the last row highlights no button.
  for (std::size_t i = 0; i < N; ++i) {
    ImGui::SameLine();
    if (selectable_button(names[i], value == i)) value = i;
  }
}

// The text colour of a mono colour's button: its channels × 255, truncated.
gui::Rgba mono_text_color(const WarpMonoColor& c) {
  // Values that are not above 0, NaN included, give 0; 255 and more give 255; 0.5 gives 127.5,
  // truncated to 127.
  const auto byte = [](float v) {
    const float s = v * 255.0f;
    if (!(s > 0.0f)) return std::uint8_t{0};
    return s >= 255.0f ? std::uint8_t{255} : static_cast<std::uint8_t>(s);
  };
  return gui::rgb(byte(c.r), byte(c.g), byte(c.b));
}

void flow_and_spin_row(App& app) {
  row_label("流動速度");
  hover_text("漩渦旋轉、光軌與光點往外流的快慢，不影響全程時間");
  ImGui::SameLine();
  step_slider("##flow", app.flow_speed, 0.0f, 5.0f, 0.05f, 2, " 倍");
  number_buttons(FLOW_CHOICES, app.flow_speed);
  row_separator();
  label("旋轉");
  ImGui::SameLine();
  // Spin 0 is left and 1 right, and only those two values highlight a button.
  if (selectable_button("左旋", app.spin == 0)) app.spin = 0;
  hover_text("逆時針");
  ImGui::SameLine();
  if (selectable_button("右旋", app.spin == 1)) app.spin = 1;
  hover_text("順時針（預設）");
}

void style_row(App& app, gui::Rgba hint_color) {
  row_label("風格　　");
  choice_buttons(STYLE_NAMES, app.style);
  // The hint is left out for style 6, the 曲速 style, whose own rows follow.
  if (app.style != 6) {
    ImGui::SameLine();
    label("　同一條通道換一種畫法；進行中也可以換", hint_color, HINT_TEXT_SIZE);
  }
}

void warp_color_row(App& app) {
  row_label("曲速配色");
  for (std::size_t i = 0; i < WARP_COLOR_NAMES.size(); ++i) {
    ImGui::SameLine();
    if (selectable_button(WARP_COLOR_NAMES[i], app.warp_color == i)) app.warp_color = i;
    hover_text(WARP_COLOR_HOVERS[i]);
  }
  // The single-colour swatches appear only for colour scheme 2.
  if (app.warp_color != 2) return;
  row_separator();
  for (std::size_t i = 0; i < WARP_MONO_COLORS.size(); ++i) {
    if (i) ImGui::SameLine();
    const WarpMonoColor& c = WARP_MONO_COLORS[i];
    // Each swatch's text is drawn in its own colour, so the button shows what it picks.
    if (selectable_button(c.name, app.warp_mono == i, {0.0f, false, mono_text_color(c)})) app.warp_mono = i;
  }
}

void warp_motion_row(App& app) {
  row_label("衝刺速度");
  // The hover tells that the warp speed is multiplied by the flow speed.
  hover_text("氣流往臉上衝過來的快慢（再乘上「流動速度」；流動速度設成靜止就會停住）");
  ImGui::SameLine();
  step_slider("##warp-speed", app.warp_speed, 0.0f, 5.0f, 0.05f, 2, " 倍", WARP_SLIDER_WIDTH);
  number_buttons(WARP_SPEED_CHOICES, app.warp_speed);
  row_separator();
  label("漩渦幅度");
  hover_text("0＝氣流筆直衝出來（預設）；越大越往旋轉方向捲成漩渦");
  ImGui::SameLine();
  percent_slider("##warp-swirl", app.warp_swirl, WARP_SLIDER_WIDTH);
  number_buttons(WARP_SWIRL_CHOICES, app.warp_swirl);
}

void scenery_row(ScenerySettings& s) {
  ImGui::Checkbox("沿途風光", &s.enabled);
  hover_text("圖形從光核附近冒出來，沿著旋轉方向一邊繞一邊放大，從旁邊掠過；快慢跟著流動速度");
  for (std::size_t i = 0; i < SCENERY_KIND_NAMES.size(); ++i) {
    ImGui::SameLine();
    // Unlike the other rows, a click flips that kind, so several kinds can be on together.
    if (selectable_button(SCENERY_KIND_NAMES[i], s.kinds[i])) s.kinds[i] = !s.kinds[i];
    hover_text("可以複選");
  }
  ImGui::SameLine();
  label("疏密");
  ImGui::SameLine();
  // Density runs from 0.25 to 2.5 in steps of 0.25.
  step_slider("##density", s.density, 0.25f, 2.5f, 0.25f, 2, " 倍", SMALL_SLIDER_WIDTH);
  hover_text("同時出現幾個：1 倍＝4 個，最多 10 個");
  ImGui::SameLine();
  label("亮度");
  ImGui::SameLine();
  percent_slider("##brightness", s.brightness, SMALL_SLIDER_WIDTH);
}

void flying_chars_row(FlyingChars& f) {
  ImGui::Checkbox("扶乩飛字", &f.enabled);
  hover_text("雲箋的常用字，一個一個隨機在通道裡飛");
  ImGui::SameLine();
  // Each pair takes its two names from the table and a hover per side.
  two_choice_pair(f.orientation, FLY_ORIENTATION_NAMES[0], FLY_ORIENTATION_NAMES[1], "每個字都正正的",
                  "字頭朝圓心，像環狀字盤一圈一圈排");
  row_separator();
  two_choice_pair(f.direction, FLY_DIRECTION_NAMES[0], FLY_DIRECTION_NAMES[1], "從光核冒出來，越飛越大，從旁邊掠過",
                  "從畫面邊緣大字出現，越縮越小，飛進光核");
  row_separator();
  two_choice_pair(f.path, FLY_PATH_NAMES[0], FLY_PATH_NAMES[1], "沿直線放射",
                  "一邊飛一邊繞著中心轉（方向跟著左旋／右旋）");
  row_separator();
  label("疏密");
  ImGui::SameLine();
  // The character count is a whole number from 3 to 120.
  whole_slider("##count", f.count, 3.0f, 120.0f, " 個", SMALL_SLIDER_WIDTH);
  hover_text("同時飛著幾個");
  ImGui::SameLine();
  label("速度");
  ImGui::SameLine();
  step_slider("##speed", f.speed, 0.1f, 5.0f, 0.1f, 1, " 倍", SMALL_SLIDER_WIDTH);
  hover_text("再乘上流動速度；流動速度靜止時字也停住");
}

void flying_chars_more_row(FlyingChars& f, gui::Rgba hint_color) {
  // The 24 px gap indents this row under the flying-character row it continues.
  ImGui::Dummy(ImVec2(24.0f, 0.0f));
  ImGui::SameLine();
  row_label("飛字", hint_color);
  ImGui::SameLine();
  label("大小");
  ImGui::SameLine();
  step_slider("##size", f.size, 0.3f, 3.0f, 0.1f, 1, " 倍", SMALL_SLIDER_WIDTH);
  ImGui::SameLine();
  label("亮度");
  ImGui::SameLine();
  // The scenery row also uses ##brightness; the two stay separate widgets only because row() draws
  // them under different ids.
  percent_slider("##brightness", f.brightness, SMALL_SLIDER_WIDTH);
  row_separator();
  label("顏色");
  choice_buttons(FLY_COLOR_NAMES, f.color);
}

// Each row under its own id: the same button text in two rows ("標準") must
// not be one widget.
template <class F>
void row(const char* id, F&& draw) {
  // Every PushID is matched by a PopID after draw, so the id stack is the same before and after
  // each row.
  ImGui::PushID(id);
  draw();
  ImGui::PopID();
}

}  // namespace

// Rows draw top to bottom in this order; the warp rows appear only while the style is 6.
void tunnel_tab_rows(PanelContext& ctx) {
  App& app = ctx.app;
  row("flow", [&] { flow_and_spin_row(app); });
  row("style", [&] { style_row(app, ctx.hint_color); });
  // Read after the style row, so a click on 曲速 shows these rows at once.
  if (app.style == 6) {
    row("warp-color", [&] { warp_color_row(app); });
    row("warp-motion", [&] { warp_motion_row(app); });
  }
  row("scenery", [&] { scenery_row(app.scenery); });
  row("fly", [&] { flying_chars_row(app.flying_chars); });
  row("fly-more", [&] { flying_chars_more_row(app.flying_chars, ctx.hint_color); });
}

}  // namespace miravel::panel
