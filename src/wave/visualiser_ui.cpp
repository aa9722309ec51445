/*
 * Draws the sound tab's visualiser section with Dear ImGui, in order: a mode row, a 380 × 150
 * picture, the ring options, a brightness and pulse row, and an idle hint. Choices are written
 * straight into `ring` and `mode`. picture draws the background and grid, then the oscilloscope,
 * X-Y or spectrum view from the analyser's scaled window or spread bands. Each text helper
 * requests its glyphs with need_ui_glyphs before ImGui sees the string. StrongFont either pushes a
 * heavier face for its lifetime or lets the caller overdraw text for a bold look.
 */
#include "wave/visualiser.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <imgui.h>

#include "platform/ui/fonts.h"
#include "platform/ui/gui.h"
#include "settings/names.h"

namespace miravel {

namespace {

using gui::Rgba;
using gui::Vec2;

// One tooltip per mode, indexed like VISUALISER_MODE_NAMES.
constexpr std::array<std::string_view, 3> MODE_HOVER{
    "左耳（青）與右耳（金）的波形",
    "左耳當橫軸、右耳當直軸；雙耳節拍會是一個慢慢翻轉的圈",
    "由低音到高音的強弱",
};
// Indexed by ring shape in the ring row, so RING_WAVE_SHAPE_NAMES must have at most three entries.
constexpr std::array<std::string_view, 3> SHAPE_HOVER{
    "左右耳各一圈波形，雙耳節拍時兩圈會慢慢錯開又重合",
    "一根根光柱從圓圈往外長，低音在上、高音在下",
    "聲音的強弱一圈一圈往外推",
};
constexpr std::string_view RING_LABEL = "音波融入通道";
constexpr std::string_view RING_HOVER = "在光核周圍畫一圈跟著聲音跳動的音波，顏色跟著目前的風格";
constexpr std::string_view PULSE_LABEL = "光核跟著跳動";
constexpr std::string_view PULSE_HOVER = "中央的光核隨聲音的強弱一明一暗（不必打開音波圈也有作用）";

constexpr Rgba PICTURE_BACKGROUND{6, 8, 16, 255};
constexpr Rgba PICTURE_BORDER{28, 31, 40, 60};
constexpr Rgba PICTURE_GRID{12, 13, 18, 28};
constexpr Rgba AXIS_LABEL{120, 128, 150, 255};
// Both the oscilloscope (up to 1031 frames) and the X-Y view (the last 1024 frames) read this far,
// so fewer frames draw nothing.
constexpr std::size_t MIN_FRAMES_TO_DRAW = 1100;

// A polyline of halo and line widths. When every point is the same (a
// still signal in the X-Y picture) it is drawn as a dot of the line's width.
void trace(gui::Painter& p, std::span<const Vec2> pts, Rgba color, float width) {
  if (pts.empty()) return;
  // A point counts as still when it lies within 0.01 of the first point on both axes.
  const bool still = std::all_of(pts.begin(), pts.end(), [&](Vec2 v) {
    return std::fabs(v.x - pts[0].x) < 0.01f && std::fabs(v.y - pts[0].y) < 0.01f;
  });
  if (still) {
    // A still trace becomes a filled dot whose diameter is the line width.
    p.circle_filled(pts[0], width * 0.5f, color);
  } else {
    p.polyline(pts, color, width);
  }
}

float clamp_to(float v, float lo, float hi) {
  // std::min and std::max pass a NaN first argument through unchanged, so NaN is mapped to 0
  // before clamping.
  if (std::isnan(v)) return 0.0f;
  return std::min(std::max(v, lo), hi);
}

void oscilloscope(gui::Painter& p, gui::Rect r, std::span<const StereoFrame> s) {
  const std::size_t c = s.size();
  std::size_t k0 = 0;
  // Finds the first rising zero crossing of the left ear that still leaves 1031 frames. If there
  // is none, the trace starts at frame 0.
  for (std::size_t k = 0; k + 1031 <= c; ++k) {
    if (s[k][0] <= 0.0f && s[k + 1][0] > 0.0f) {
      k0 = k;
      break;
    }
  }
  const float w = r.max.x - r.min.x;
  const float h = r.max.y - r.min.y;
  const float mid = (r.min.y + r.max.y) * 0.5f;
  std::array<Vec2, 256> pts;
  const auto ear = [&](std::size_t e) {
    for (std::size_t j = 0; j < 256; ++j) {
      // 256 points four frames apart span 1021 frames; the min guards the last index.
      const float v = s[std::min(k0 + 4 * j, c - 1)][e];
      // The inset is 8 px on each side. Amplitude 1 sits 0.378 × h from the middle, which is 56.7
      // px at a height of 150.
      pts[j] = {r.min.x + 8.0f + static_cast<float>(j) * (w - 16.0f) / 255.0f,
                mid - clamp_to(v, -1.2f, 1.2f) * 0.42f * h * 0.9f};
    }
  };
  // The right ear goes first, so the left ear's trace lies on top. Each ear gets a wide faint
  // halo, then a thin bright line.
  ear(1);
  trace(p, pts, {46, 37, 22, 46}, 5.0f);
  trace(p, pts, {255, 205, 120, 255}, 1.6f);
  ear(0);
  trace(p, pts, {20, 38, 46, 46}, 5.0f);
  trace(p, pts, {110, 210, 255, 255}, 1.6f);
}

void xy(gui::Painter& p, gui::Rect r, std::span<const StereoFrame> s) {
  const float w = r.max.x - r.min.x;
  const float h = r.max.y - r.min.y;
  const float scale = 0.44f * std::min(w, h);
  const Vec2 c = r.center();
  // Takes every second frame of the last 1024. The 1100-frame check in picture keeps this from
  // underflowing.
  const std::size_t start = s.size() - 1024;
  std::array<Vec2, 512> pts;
  for (std::size_t i = 0; i < 512; ++i) {
    const StereoFrame& f = s[start + 2 * i];
    const float l = clamp_to(f[0], -1.2f, 1.2f);
    const float rr = clamp_to(f[1], -1.2f, 1.2f);
    // A 45° rotation: equal ears trace a vertical line and opposite ears a horizontal one. Peaks
    // at ±1.2 can reach 1.7 × scale, past the picture's edge, and the clip rect trims them.
    pts[i] = {c.x + (l - rr) * 0.7071f * scale, c.y - (l + rr) * 0.7071f * scale};
  }
  trace(p, pts, {27, 42, 36, 46}, 5.0f);
  trace(p, pts, {150, 235, 200, 255}, 1.6f);
}

// Clamps to 0..255, then truncates.
std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }
// 85 % opacity of a whole-number channel, rounded half up.
std::uint8_t at_85(std::uint8_t v) { return static_cast<std::uint8_t>(std::floor(v * 0.85f + 0.5f)); }

void spectrum(gui::Painter& p, gui::Rect r, const WaveAnalyser& a) {
  const float w = r.max.x - r.min.x;
  const float h = r.max.y - r.min.y;
  // Sixty-four bars share the inner width: (380 − 16) / 64 = 5.6875 px each.
  const float d = (w - 16.0f) / 64.0f;
  for (std::size_t k = 0; k < ANALYSER_BANDS; ++k) {
    const float b = a.block[BLOCK_SPREAD + k] * (h - 14.0f);
    if (!(b > 0.0f)) continue;  // nothing to show (an empty bar would leave a hairline)
    const float f = static_cast<float>(k) / 63.0f;
    // Colour runs from cyan at band 0 to gold at band 63. Each channel is premultiplied by the
    // same 0.85 as alpha 217, so band 0 gives (94, 179, 217).
    const Rgba col{at_85(channel(110.0f + 145.0f * f)), at_85(channel(210.0f - 10.0f * f)),
                   at_85(channel(255.0f - 135.0f * f)), 217};
    const float x = r.min.x + 9.0f + static_cast<float>(k) * d;
    const float top = r.max.y - 7.0f - std::min(b, h - 14.0f);
    // The bar is its slot minus a 2 px gap, at least 1 px wide, and rounded by 2.
    p.rect_filled({{x, top}, {x + std::max(d - 2.0f, 1.0f), r.max.y - 7.0f}}, col, 2.0f);
  }
  constexpr std::array<std::pair<std::string_view, float>, 3> AXIS{
      {{"100", 0.16064616f}, {"1k", 0.5643406f}, {"10k", 0.968035f}}};
  const fonts::Font font{fonts::Family::Proportional, 11.0f};
  for (const auto& [text, pos] : AXIS) {
    const Vec2 size = fonts::measure_text(font, text);
    const float cx = r.min.x + 8.0f + pos * (w - 16.0f);
    fonts::draw_text(p, font, {cx - size.x * 0.5f, r.min.y + 4.0f}, AXIS_LABEL, text);
  }
}

void picture(gui::Painter& p, gui::Rect r, const WaveAnalyser& a, std::uint64_t mode) {
  const float w = r.max.x - r.min.x;
  const float h = r.max.y - r.min.y;
  p.rect_filled(r, PICTURE_BACKGROUND, 8.0f);
  p.rect_stroke(r, PICTURE_BORDER, 1.0f, 8.0f);
  // Three horizontal lines split the height into quarters, and seven vertical lines split the
  // width into eighths.
  for (int k = 1; k <= 3; ++k) {
    const float y = r.min.y + h * static_cast<float>(k) / 4.0f;
    p.line({r.min.x + 6.0f, y}, {r.max.x - 6.0f, y}, PICTURE_GRID, 1.0f);
  }
  for (int k = 1; k <= 7; ++k) {
    const float x = r.min.x + w * static_cast<float>(k) / 8.0f;
    p.line({x, r.min.y + 6.0f}, {x, r.max.y - 6.0f}, PICTURE_GRID, 1.0f);
  }
  const std::span<const StereoFrame> s = a.scaled_window;
  // With too few frames, only the background and grid show.
  if (s.size() < MIN_FRAMES_TO_DRAW) return;
  // Loud sounds may swing past the picture's edge; they stay inside it.
  p.push_clip(r);
  switch (mode) {
    case 0: oscilloscope(p, r, s); break;
    case 1: xy(p, r, s); break;
    case 2: spectrum(p, r, a); break;
    // Any other mode leaves the picture as an empty grid.
    default: break;
  }
  p.pop_clip();
}

// Widget text for the toolkit, added to its atlas when first met.
const char* ui(std::string_view text) {
  // ImGui reads the label up to a NUL, so text must be NUL-terminated, as literal constants are.
  fonts::need_ui_glyphs(text);
  return text.data();
}

void hover(std::string_view text) {
  // Glyphs for a tooltip are requested only while its item is hovered.
  if (!ImGui::IsItemHovered()) return;
  fonts::need_ui_glyphs(text);
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

// Headings in the heavier face while the guard lives. Without one, the
// faux-bold look: the text drawn again one pixel to the right of the item's
// text at `offset`.
class StrongFont {
 public:
  // Asks for the heavier face at the current size; a null result selects the faux-bold path.
  StrongFont() : font_(fonts::strong_ui_font(ImGui::GetFontSize())) {
    if (font_) ImGui::PushFont(font_);
  }
  ~StrongFont() {
    if (font_) ImGui::PopFont();
  }
  StrongFont(const StrongFont&) = delete;
  StrongFont& operator=(const StrongFont&) = delete;

  void embolden_last_text(std::string_view text, Rgba color, Vec2 offset) const {
    // The real heavier face already drew the text.
    if (font_) return;
    const ImVec2 at = ImGui::GetItemRectMin();
    // Draws the text again at the item's top-left plus offset, in the same colour.
    fonts::add_faux_bold_stroke(ImGui::GetWindowDrawList(), nullptr, 0.0f, ImVec2(at.x + offset.x, at.y + offset.y),
                                gui::to_imgui_color(color), text);
  }

 private:
  ImFont* font_;
};

void strong_text(std::string_view text, Rgba color) {
  fonts::need_ui_glyphs(text);
  ImGui::PushStyleColor(ImGuiCol_Text, gui::to_imgui_color(color));
  const StrongFont strong;
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  strong.embolden_last_text(text, color, {0.0f, 0.0f});
  ImGui::PopStyleColor();
}

// A text-wide selectable button; true when clicked.
bool choice(std::string_view text, bool selected) {
  fonts::need_ui_glyphs(text);
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  // The button is as wide as the text; a height of 0 takes ImGui's default line height.
  return ImGui::Selectable(text.data(), selected, ImGuiSelectableFlags_None, ImVec2(size.x, 0.0f));
}

}  // namespace

void wave_visualiser(gui::Runner& runner, Rgba gold, Rgba grey, const AudioParams& audio, RingWaveSettings& ring,
                     const WaveAnalyser& analyser, std::uint64_t& mode) {
  // Scopes every widget id in the section, such as "##brightness", under one id.
  ImGui::PushID("wave_visualiser");
  ImGui::BeginGroup();

  // 1. Mode row.
  strong_text(VISUALISER_MODE_NAMES[0], gold);
  // Every mode, including the one named in the heading, is offered as a choice on the same line.
  for (std::size_t m = 0; m < VISUALISER_MODE_NAMES.size(); ++m) {
    ImGui::SameLine();
    ImGui::PushID(static_cast<int>(m));
    if (choice(VISUALISER_MODE_NAMES[m], mode == m)) mode = m;
    hover(MODE_HOVER[m]);
    ImGui::PopID();
  }

  // 2. Picture.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The picture's rect is taken from the cursor before Dummy reserves the space, so the next row
  // starts below it.
  const gui::Rect area{{at.x, at.y}, {at.x + VISUALISER_WIDTH, at.y + VISUALISER_HEIGHT}};
  ImGui::Dummy(ImVec2(VISUALISER_WIDTH, VISUALISER_HEIGHT));
  // The painter draws into the window's draw list; finish closes it once the picture is done.
  gui::Painter painter(ImGui::GetWindowDrawList(), &runner);
  picture(painter, area, analyser, mode);
  painter.finish();

  // 3. Space, and narrow sliders for the rest of the section.
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  ImGui::PushItemWidth(100.0f);

  // 4. Ring row.
  ImGui::PushStyleColor(ImGuiCol_Text, gui::to_imgui_color(gold));
  {
    const StrongFont strong;
    ImGui::Checkbox(ui(RING_LABEL), &ring.enabled);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Checkbox places its label after the square box, which is one frame height wide, plus the
    // inner spacing, and lowered by the frame padding.
    strong.embolden_last_text(RING_LABEL, gold,
                              {ImGui::GetFrameHeight() + style.ItemInnerSpacing.x, style.FramePadding.y});
  }
  ImGui::PopStyleColor();
  hover(RING_HOVER);
  for (std::size_t s = 0; s < RING_WAVE_SHAPE_NAMES.size(); ++s) {
    ImGui::SameLine();
    // Ids 10 and up keep these choices apart from the mode row's ids 0..2.
    ImGui::PushID(static_cast<int>(10 + s));
    if (choice(RING_WAVE_SHAPE_NAMES[s], ring.shape == s)) {
      ring.shape = s;
      // Picking a shape also switches the ring on.
      ring.enabled = true;
    }
    hover(SHAPE_HOVER[s]);
    ImGui::PopID();
  }

  // 5. Brightness row.
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(ui("亮度"));
  ImGui::SameLine();
  float percent = ring.brightness * 100.0f;
  if (ImGui::SliderFloat("##brightness", &percent, 0.0f, 100.0f, "%.0f")) {
    // Typed input can fall outside the slider's range, so finite values are clamped before being
    // stored as 0..1. Non-finite values leave brightness unchanged.
    if (std::isfinite(percent)) ring.brightness = std::clamp(percent, 0.0f, 100.0f) / 100.0f;
  }
  ImGui::SameLine();
  // The pulse checkbox works whether or not the ring is on.
  ImGui::Checkbox(ui(PULSE_LABEL), &ring.pulse);
  hover(PULSE_HOVER);

  ImGui::PopItemWidth();

  // 6. Idle hint.
  if (!synthesized_sound_selected(audio)) {
    fonts::need_ui_glyphs(VISUALISER_IDLE_HINT);
    // Glyphs are requested before the 12-point face draws the hint.
    ImGui::PushFont(fonts::ui_font(12.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, gui::to_imgui_color(grey));
    ImGui::TextUnformatted(VISUALISER_IDLE_HINT.data(), VISUALISER_IDLE_HINT.data() + VISUALISER_IDLE_HINT.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
  }

  ImGui::EndGroup();
  ImGui::PopID();
}

}  // namespace miravel
