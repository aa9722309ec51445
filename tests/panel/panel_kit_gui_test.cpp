// The panel kit's look in a real window, read back as pixels: cards against
// the selectable-button rule, and strong text in the heavier face.
#include "panel/panel_kit.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/fonts.h"
#include "platform/ui/gui.h"

namespace miravel::panel {
namespace {

constexpr gui::Rgba GROUND = gui::rgb(10, 11, 17);

struct KitApp final : gui::App {
  std::function<void()> draw;
  gui::RgbaImage* shot = nullptr;
  int frames = 0;
  bool captured = false;
  void update(gui::Frame& f) override {
    if (captured || ++frames > 30) {
      f.close();
      return;
    }
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(640, 360));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, gui::to_imgui_color(GROUND));
    ImGui::Begin("kit", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    draw();
    ImGui::End();
    ImGui::PopStyleColor();
    // Later frames: the widget atlas has every size and character by then.
    if (frames == 6)
      f.capture([this](gui::RgbaImage&& img) {
        *shot = std::move(img);
        captured = true;
      });
  }
};

gui::RgbaImage render(fonts::FontDefinitions defs, std::function<void()> draw) {
  gui::RgbaImage shot;
  gui::WindowOptions opt;
  opt.title = "panel kit test";
  opt.inner_size = {640, 360};
  const std::string err = gui::run_native(opt, [&](gui::CreationContext& ctx) {
    fonts::install_fonts(ctx, std::move(defs));
    auto app = std::make_unique<KitApp>();
    app->draw = draw;
    app->shot = &shot;
    return app;
  });
  EXPECT_EQ(err, "");
  return shot;
}

std::array<int, 3> px(const gui::RgbaImage& img, int x, int y) {
  const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2]};
}

// A straight-alpha style colour over `under`, as the widgets blend it.
std::array<int, 3> over(ImGuiCol col, std::array<int, 3> under) {
  const ImVec4 c = ImGui::GetStyle().Colors[col];
  const float rgb[3] = {c.x, c.y, c.z};
  std::array<int, 3> out{};
  for (int k = 0; k < 3; ++k) out[k] = int(std::lround(rgb[k] * 255.0f * c.w + float(under[k]) * (1.0f - c.w)));
  return out;
}

void expect_near(std::array<int, 3> got, std::array<int, 3> want, int tol, const std::string& what) {
  for (int k = 0; k < 3; ++k)
    EXPECT_LE(std::abs(got[k] - want[k]), tol) << what << ": (" << got[0] << "," << got[1] << "," << got[2]
                                               << ") want (" << want[0] << "," << want[1] << "," << want[2] << ")";
}

constexpr std::array<int, 3> GROUND_RGB{10, 11, 17};

// ---- cards ------------------------------------------------------------------------

TEST(PanelKitLook, CardsFollowTheSelectableButtonRule) {
  // Three cards of the quick presets' size: not selected, selected, and not
  // selected under the pointer.
  constexpr gui::Vec2 SIZE{118.0f, 56.0f};
  const std::array<ImVec2, 3> at{ImVec2(20, 20), ImVec2(170, 20), ImVec2(320, 20)};
  const std::string_view lines[] = {"174 Hz", "20 分"};
  std::array<int, 3> header{}, hovered{}, frame_on_fill{};
  const gui::RgbaImage img = render(fonts::platform_font_definitions(), [&] {
    for (int i = 0; i < 3; ++i) {
      const bool selected = i == 1;
      if (i == 2) {
        // The pointer over the third card, as the toolkit would have seen it.
        ImGui::GetIO().MousePos = ImVec2(at[2].x + SIZE.x * 0.5f, at[2].y + SIZE.y * 0.5f);
        ImGui::GetCurrentContext()->HoveredWindow = ImGui::GetCurrentWindow();
      }
      ImGui::SetCursorScreenPos(at[std::size_t(i)]);
      card_button("card" + std::to_string(i),
                  card_label_job({PANEL_TITLE_COLOR, PANEL_HINT_COLOR}, "夜深", lines, selected), SIZE, selected);
    }
    header = over(ImGuiCol_Header, GROUND_RGB);
    hovered = over(ImGuiCol_HeaderHovered, GROUND_RGB);
    frame_on_fill = over(ImGuiCol_Border, header);
  });
  ASSERT_EQ(img.width, 640);
  // Inside each card, below and right of its text.
  const auto inside = [&](int i) { return px(img, int(at[i].x + SIZE.x) - 6, int(at[i].y + SIZE.y) - 5); };
  expect_near(inside(0), GROUND_RGB, 1, "unselected card: no tile");
  expect_near(inside(1), header, 2, "selected card: the selection fill");
  expect_near(inside(2), hovered, 2, "hovered card: the hover fill");
  // The frame, half-way down the left edge, only on the selected card.
  expect_near(px(img, int(at[0].x), int(at[0].y + SIZE.y / 2)), GROUND_RGB, 1, "unselected card: no frame");
  expect_near(px(img, int(at[1].x), int(at[1].y + SIZE.y / 2)), frame_on_fill, 3, "selected card: its frame");
  // Titles: (255, 240, 205) when selected, (225, 228, 240) when not. Glyph
  // strokes of 15 px cover a pixel only partly, so the title's bright
  // pixels are told apart by their tint: warm or cool.
  const auto tints = [&](int i) {
    std::array<int, 2> warm_cool{};
    for (int y = int(at[i].y); y < int(at[i].y + SIZE.y * 0.45f); ++y)
      for (int x = int(at[i].x); x < int(at[i].x + SIZE.x); ++x) {
        const auto p = px(img, x, y);
        if (std::max({p[0], p[1], p[2]}) < 180) continue;
        warm_cool[0] += p[0] - p[2] >= 25;
        warm_cool[1] += p[2] - p[0] >= 8;
      }
    return warm_cool;
  };
  EXPECT_GT(tints(1)[0], 5);
  EXPECT_EQ(tints(1)[1], 0);
  for (int i : {0, 2}) {
    EXPECT_EQ(tints(i)[0], 0) << i;
    EXPECT_GT(tints(i)[1], 5) << i;
  }
}

// ---- strong text ------------------------------------------------------------------

// The ink of white text over the ground in a box: red above the ground, cut
// to the ink's bounding box (rows of its width).
struct Ink {
  int w = 0, h = 0;
  std::vector<int> v;
  long total() const {
    long t = 0;
    for (int x : v) t += x;
    return t;
  }
  bool operator==(const Ink&) const = default;
};

Ink ink(const gui::RgbaImage& img, gui::Rect box) {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  for (int y = int(box.min.y); y < int(box.max.y); ++y)
    for (int x = int(box.min.x); x < int(box.max.x); ++x)
      if (px(img, x, y)[0] > GROUND_RGB[0]) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  Ink out;
  if (x1 < 0) return out;
  out.w = x1 - x0 + 1;
  out.h = y1 - y0 + 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) out.v.push_back(px(img, x, y)[0] - GROUND_RGB[0]);
  return out;
}

constexpr std::string_view TAB_NAME = "背景聲音";

// strong_label of the tab name at (20, 20), and beside it, for comparison,
// the name drawn once in `reference` (the heavier face, or the regular one)
// and twice one pixel apart in the regular face.
struct StrongPicture {
  Ink strong, once, twice;
};
StrongPicture draw_strong(fonts::FontDefinitions defs, bool heavier_reference) {
  const gui::RgbaImage img = render(std::move(defs), [&] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    strong_label(TAB_NAME, gui::WHITE, TAB_TEXT_SIZE);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 white = IM_COL32(255, 255, 255, 255);
    ImFont* regular = fonts::ui_font(TAB_TEXT_SIZE);
    ImFont* once = heavier_reference ? fonts::strong_ui_font(TAB_TEXT_SIZE) : regular;
    const char* b = TAB_NAME.data();
    const char* e = b + TAB_NAME.size();
    if (once) dl->AddText(once, TAB_TEXT_SIZE, ImVec2(20, 80), white, b, e);
    dl->AddText(regular, TAB_TEXT_SIZE, ImVec2(20, 140), white, b, e);
    dl->AddText(regular, TAB_TEXT_SIZE, ImVec2(21, 140), white, b, e);
  });
  const auto box = [](float y) { return gui::Rect{{10, y - 10}, {200, y + 40}}; };
  return {ink(img, box(20)), ink(img, box(80)), ink(img, box(140))};
}

TEST(PanelKitLook, StrongTextIsTheHeavierFaceDrawnOnce) {
  const fonts::FontCandidates c = fonts::debian_font_candidates();
  if (!std::filesystem::exists(c.folder / c.cjk_strong[0].file)) GTEST_SKIP() << "Noto Sans CJK Bold not installed";
  const StrongPicture p = draw_strong(fonts::platform_font_definitions(), true);
  ASSERT_GT(p.once.total(), 0);
  // Exactly the heavier face's picture, and not the smeared double draw.
  EXPECT_EQ(p.strong, p.once);
  EXPECT_NE(p.strong, p.twice);
}

TEST(PanelKitLook, StrongTextWithoutAHeavierFaceIsDrawnTwice) {
  fonts::FontCandidates c = fonts::debian_font_candidates();
  c.cjk_strong.clear();
  const fonts::FontDefinitions defs = fonts::set_up_font_definitions(c);
  ASSERT_EQ(defs.family(fonts::FAMILY_STRONG), nullptr);
  const StrongPicture p = draw_strong(defs, false);
  ASSERT_GT(p.twice.total(), 0);
  EXPECT_EQ(p.strong, p.twice);
  EXPECT_GT(p.strong.total(), p.once.total());
}

}  // namespace
}  // namespace miravel::panel
