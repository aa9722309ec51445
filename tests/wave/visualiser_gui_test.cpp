// The sound visualiser section: its pictures drawn in a real window and read
// back, and its widgets driven through a window-less toolkit context.
#include "wave/visualiser.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/gui.h"

namespace miravel {
namespace {

constexpr gui::Rgba GOLD = gui::rgb(235, 215, 170);
constexpr gui::Rgba GREY = gui::rgb(150, 155, 175);

// Builds 2600 frames with both channels equal, a sine sampled at 48000 Hz. At 1000 Hz one period
// spans 48 frames, so the window holds about 54 periods. Equal channels put every X-Y point on one
// line.
std::vector<StereoFrame> tone(double hz, double amp) {
  std::vector<StereoFrame> w(2600);
  for (std::size_t i = 0; i < w.size(); ++i) {
    const float v = static_cast<float>(amp * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 48000));
    w[i] = {v, v};
  }
  return w;
}

// Feeds the same window `steps` times at 1/30 s each with default ring settings. The default 30
// steps give the analyser's smoothing one simulated second. It returns by value, so several panels
// can hold copies of one analyser.
WaveAnalyser analysed(const std::vector<StereoFrame>& w, int steps = 30) {
  WaveAnalyser a;
  for (int i = 0; i < steps; ++i) a.update(w, 1.0f / 30, {});
  return a;
}

// ---- pictures in a real window ---------------------------------------------------

struct Shot {
  gui::RgbaImage img;
  // Reads one RGBA pixel in row-major order, 4 bytes per pixel, and drops alpha. There is no
  // bounds check, so x and y must lie inside the image.
  std::array<int, 3> at(int x, int y) const {
    const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
    return {p[0], p[1], p[2]};
  }
  int brightest(int x, int y) const {
    const auto c = at(x, y);
    return std::max({c[0], c[1], c[2]});
  }
};

// One visualiser window: its own analyser copy, the mode handed to wave_visualiser, and the
// window's top-left corner on screen.
struct Panel {
  WaveAnalyser analyser;
  std::uint64_t mode = 0;
  gui::Vec2 pos;
};

// Each frame draws every panel as its own fixed 420x300 undecorated window, named by index so the
// windows stay distinct. The third frame requests a capture. The capture callback sets `done`, and
// the next update closes the window. The 20-frame cap ends the run even if the capture never
// arrives.
struct PictureApp final : gui::App {
  std::vector<Panel>* panels = nullptr;
  Shot* shot = nullptr;
  int frames = 0;
  bool done = false;
  void update(gui::Frame& f) override {
    if (done || ++frames > 20) {
      f.close();
      return;
    }
    int i = 0;
    for (Panel& p : *panels) {
      ImGui::SetNextWindowPos(ImVec2(p.pos.x, p.pos.y));
      ImGui::SetNextWindowSize(ImVec2(420, 300));
      const std::string name = "visualiser " + std::to_string(i++);
      ImGui::Begin(name.c_str(), nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      // Default-constructed on every frame, so the pictures depend only on each panel's analyser
      // and mode.
      AudioParams audio;
      RingWaveSettings ring;
      wave_visualiser(f.runner(), GOLD, GREY, audio, ring, p.analyser, p.mode);
      ImGui::End();
    }
    if (frames == 3) {
      f.capture([this](gui::RgbaImage&& img) {
        shot->img = std::move(img);
        done = true;
      });
    }
  }
};

// Blocks inside run_native until the app closes. The app holds pointers to `panels` and `shot`,
// which live on this stack frame for the whole run. An empty error string means success. If the
// capture never fired, the image stays empty, and the test's width assertion catches that.
Shot draw(std::vector<Panel>& panels) {
  Shot shot;
  gui::WindowOptions opt;
  opt.title = "visualiser test";
  opt.inner_size = {1376, 768};
  const std::string err = gui::run_native(opt, [&](gui::CreationContext&) {
    auto app = std::make_unique<PictureApp>();
    app->panels = &panels;
    app->shot = &shot;
    return app;
  });
  EXPECT_EQ(err, "");
  return shot;
}

// The picture's rectangle: the pixels of its background colour inside a panel.
struct Box {
  // Starts inverted so the first matching pixel sets all four edges. If nothing matches, the width
  // comes out negative, for example -1 - 2^30 + 1.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int cx() const { return (left + right) / 2; }
  int cy() const { return (top + bottom) / 2; }
};
// Scans the panel's 420x300 area for exact RGB {6,8,16} and keeps the extreme coordinates. Any
// stray pixel of that colour elsewhere in the panel would widen the box.
Box picture_box(const Shot& s, gui::Vec2 pos) {
  Box b;
  for (int y = static_cast<int>(pos.y); y < static_cast<int>(pos.y) + 300; ++y) {
    for (int x = static_cast<int>(pos.x); x < static_cast<int>(pos.x) + 420; ++x) {
      if (s.at(x, y) == std::array<int, 3>{6, 8, 16}) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
    }
  }
  return b;
}

// Bright pixels (any channel above 90) in a rectangle.
int bright(const Shot& s, int x0, int y0, int x1, int y1) {
  // Counts over the half-open rectangle [x0,x1) by [y0,y1).
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += s.brightest(x, y) > 90 ? 1 : 0;
  return n;
}

TEST(WaveVisualiser, PicturesOfSilenceAndOfATone) {
  const WaveAnalyser silent = analysed(std::vector<StereoFrame>(2600, StereoFrame{0, 0}));
  const WaveAnalyser sine = analysed(tone(1000, 0.3));
  // The top row is silent and the bottom row is the sine at y = 380. Columns at x = 0, 440 and 880
  // carry modes 0, 1 and 2. The last panel ends at 1300, inside the 1376-pixel window.
  std::vector<Panel> panels{
      {silent, 0, {0, 0}}, {silent, 1, {440, 0}}, {silent, 2, {880, 0}},
      {sine, 0, {0, 380}}, {sine, 1, {440, 380}}, {sine, 2, {880, 380}},
  };
  const Shot s = draw(panels);
  ASSERT_EQ(s.img.width, 1376);

  std::array<Box, 6> box;
  // Every mode must draw a picture of the same size, about 380x150 within 2 px.
  for (std::size_t i = 0; i < 6; ++i) {
    box[i] = picture_box(s, panels[i].pos);
    SCOPED_TRACE(i);
    EXPECT_NEAR(box[i].right - box[i].left + 1, 380, 2);
    EXPECT_NEAR(box[i].bottom - box[i].top + 1, 150, 2);
  }

  // Silence, oscilloscope: one flat line through the middle, cyan on top of gold.
  {
    const Box& b = box[0];
    int on_line = 0;
    // Skips 12 px at each end, leaving about 356 columns. A column counts if row cy or cy+1 is
    // strongly blue and green. More than 340 columns must pass, which allows for a line that falls
    // between two rows.
    for (int x = b.left + 12; x < b.right - 12; ++x) {
      const auto c = s.at(x, b.cy());
      const auto c1 = s.at(x, b.cy() + 1);
      on_line += (c[2] > 200 && c[1] > 150) || (c1[2] > 200 && c1[1] > 150) ? 1 : 0;
    }
    EXPECT_GT(on_line, 340);
    EXPECT_EQ(bright(s, b.left + 4, b.top + 4, b.right - 4, b.cy() - 6), 0);
    EXPECT_EQ(bright(s, b.left + 4, b.cy() + 7, b.right - 4, b.bottom - 4), 0);
  }
  // Silence, X-Y: a dot in the centre and nothing else.
  {
    const Box& b = box[1];
    const auto c = s.at(b.cx(), b.cy());
    EXPECT_GT(c[1], 100) << c[0] << "," << c[1] << "," << c[2];
    EXPECT_GT(c[1], c[0] + 25);  // mint
    // Every bright pixel in the picture must lie inside this 13x13 square, since the count over
    // the whole picture must equal the count here.
    const int around = bright(s, b.cx() - 6, b.cy() - 6, b.cx() + 7, b.cy() + 7);
    EXPECT_GT(around, 0);
    EXPECT_EQ(bright(s, b.left + 4, b.top + 4, b.right - 4, b.bottom - 4), around);
  }
  // Silence, spectrum: no bars (the axis labels sit at the top).
  EXPECT_EQ(bright(s, box[2].left + 4, box[2].top + 20, box[2].right - 4, box[2].bottom - 4), 0);
  EXPECT_GT(bright(s, box[2].left + 4, box[2].top + 2, box[2].right - 4, box[2].top + 18), 0);

  // A 1 kHz tone: the oscilloscope swings far from the middle; X-Y draws a
  // vertical line (equal ears); the spectrum stands a bar at band 36.
  {
    const Box& b = box[3];
    // The analyser's gain scales the 0.3 tone up, so bright pixels must appear more than 30 px
    // above and below the centre line.
    EXPECT_GT(bright(s, b.left + 8, b.top + 4, b.right - 8, b.cy() - 30), 20);
    EXPECT_GT(bright(s, b.left + 8, b.cy() + 30, b.right - 8, b.bottom - 4), 20);
  }
  {
    const Box& b = box[4];
    EXPECT_GT(bright(s, b.cx() - 3, b.top + 10, b.cx() + 4, b.cy() - 20), 30);
    // With equal channels nothing is drawn left of the centre column.
    EXPECT_EQ(bright(s, b.left + 4, b.top + 4, b.cx() - 8, b.bottom - 4), 0);
  }
  {
    const Box& b = box[5];
    // Bar pitch if 16 px of the 380 px width is left for margins: 364 / 64 = 5.6875 px.
    const float d = (380.0f - 16.0f) / 64.0f;
    // Brightest pixel across bar k, 60 px above the bars' foot.
    const auto bar = [&](int k) {
      // For k = 36: 9 + 36 × 5.6875 = 213.75, truncated to 213, so x0 = left + 212. The scan then
      // covers int(3.6875) + 1 = 4 pixels.
      const int x0 = b.left - 1 + static_cast<int>(9 + k * d);
      int most = 0;
      for (int x = x0; x <= x0 + static_cast<int>(d - 2); ++x) most = std::max(most, s.brightest(x, b.bottom - 60));
      return most;
    };
    EXPECT_GT(bar(36), 150);  // the kilohertz bar stands high
    EXPECT_LE(bar(5), 30);    // low bands do not
  }
}

// ---- widgets in a window-less context ------------------------------------------------

class Widgets : public ::testing::Test {
 protected:
  // Uses a fresh toolkit context per test and saves the previous one for TearDown. IniFilename is
  // null, so no settings file is written. Building the font atlas here lets NewFrame run without a
  // renderer.
  void SetUp() override {
    previous_ = ImGui::GetCurrentContext();
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override {
    // Destroys this test's context before restoring the saved one.
    ImGui::DestroyContext(ctx_);
    ImGui::SetCurrentContext(previous_);
  }

  // One frame of the section at the window's top-left; returns its height.
  float frame(std::optional<ImVec2> mouse = std::nullopt, bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    // With no mouse given, the position is -FLT_MAX, which the toolkit treats as no pointer.
    io.MousePos = mouse.value_or(ImVec2(-FLT_MAX, -FLT_MAX));
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 500));
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
    wave_visualiser(runner_, GOLD, GREY, audio, ring, analyser, mode);
    // GetItemRectSize reads the last item submitted, so this is the size of whatever
    // wave_visualiser submitted last.
    const float height = ImGui::GetItemRectSize().y;
    ImGui::End();
    ImGui::Render();
    return height;
  }

  // Where the widget of `label` (inside the section's id scope `scope`) is,
  // found by moving the pointer until the toolkit reports it hovered.
  std::optional<ImVec2> find(int scope, const char* label) {
    // First runs a bare frame only to derive the widget's id. The "wave_visualiser" scope comes
    // first, then the integer scope unless it is -1, then the label. This must match how
    // wave_visualiser builds its ids, or no probe will ever hit. EndFrame closes this frame
    // without rendering.
    found_ = 0;
    ImGui::NewFrame();
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::PushID("wave_visualiser");
    if (scope >= 0) ImGui::PushID(scope);
    const ImGuiID id = ImGui::GetID(label);
    if (scope >= 0) ImGui::PopID();
    ImGui::PopID();
    ImGui::End();
    ImGui::EndFrame();
    // Probes every 4 px across and 3 px down, one full frame per probe, and returns the first hit.
    // A widget smaller than that grid can be missed.
    for (float y = 2; y < 400; y += 3) {
      for (float x = 2; x < 650; x += 4) {
        frame(ImVec2(x, y));
        if (ImGui::GetCurrentContext()->HoveredId == id) {
          found_ = id;
          return ImVec2(x, y);
        }
      }
    }
    return std::nullopt;
  }

  // True when the widget found by the last find call is hovered at `at`.
  bool hovers_found(ImVec2 at) {
    frame(at);
    return ImGui::GetCurrentContext()->HoveredId == found_;
  }

  // Hover, then press, then release over the same point, one frame each. A button reports a click
  // only after a press and release over it.
  void click(ImVec2 at) {
    frame(at, false);
    frame(at, true);
    frame(at, false);
  }

  gui::Runner runner_;
  ImGuiID found_ = 0;
  ImGuiContext* ctx_ = nullptr;
  ImGuiContext* previous_ = nullptr;
  AudioParams audio;
  RingWaveSettings ring;
  WaveAnalyser analyser;
  std::uint64_t mode = 0;
};

TEST_F(Widgets, ShapeClickTurnsTheRingOnAndModeClickSelects) {
  ring.enabled = false;
  ring.shape = 0;
  const auto corona = find(11, "頻譜光冠");
  ASSERT_TRUE(corona);
  click(*corona);
  EXPECT_TRUE(ring.enabled);
  EXPECT_EQ(ring.shape, 1u);

  // A second find and click in the same test, so ring state from the first click carries over.
  const auto spectrum = find(2, "頻譜");
  ASSERT_TRUE(spectrum);
  click(*spectrum);
  EXPECT_EQ(mode, 2u);
}

TEST_F(Widgets, BrightnessSliderAt70Stores07) {
  const auto slider = find(-1, "##brightness");
  ASSERT_TRUE(slider);
  // The slider's extent, then the pointer position along it that sets 70.
  float lo = slider->x, hi = slider->x;
  while (hovers_found(ImVec2(lo - 1, slider->y))) lo -= 1;
  while (hovers_found(ImVec2(hi + 1, slider->y))) hi += 1;
  // The slider's hovered extent must be about 100 px wide.
  EXPECT_NEAR(hi - lo, 100.0f, 2.0f);
  // Bisects for the leftmost x that stores at least 0.695. Brightness is reset to 0.5 before each
  // click so every trial starts from the same value. Forty halvings shrink a 100 px span far below
  // one pixel.
  for (int i = 0; i < 40; ++i) {
    const float x = (lo + hi) / 2;
    ring.brightness = 0.5f;
    click(ImVec2(x, slider->y));
    if (ring.brightness * 100.0f < 69.5f) lo = x;
    else hi = x;
  }
  ring.brightness = 0.5f;
  click(ImVec2(hi, slider->y));
  // Exact equality: the stored value at that point must be 0.7f itself, not just near it.
  EXPECT_EQ(ring.brightness, 0.7f);
}

TEST_F(Widgets, IdleHintOnlyWhenNothingSynthesizedIsSelected) {
  struct Case {
    const char* what;
    std::function<void(AudioParams&)> set;
    bool hint;
  };
  // Per the expected hints, bit 0 of the ambience mask and bits 11 and above do not count. Music
  // mode 3 and effect sound 3 also leave the hint shown.
  const std::vector<Case> cases{
      {"nothing", [](AudioParams&) {}, true},
      {"music mode chosen but off", [](AudioParams& p) { p.music_mode = 1; }, true},
      {"tones", [](AudioParams& p) { p.music_on = true; }, false},
      {"pure tone",
       [](AudioParams& p) {
         p.music_on = true;
         p.music_mode = 2;
       },
       false},
      {"own music file",
       [](AudioParams& p) {
         p.music_on = true;
         p.music_mode = 3;
       },
       true},
      {"ambience row 1", [](AudioParams& p) { p.ambience = 1u << 1; }, false},
      {"ambience row 10", [](AudioParams& p) { p.ambience = 1u << 10; }, false},
      {"ambience bit 0 (無)", [](AudioParams& p) { p.ambience = 1u; }, true},
      {"ambience bits past the table", [](AudioParams& p) { p.ambience = 0xFFFFF800u; }, true},
      {"struck sounds", [](AudioParams& p) { p.effects_on = true; }, false},
      {"own effect file",
       [](AudioParams& p) {
         p.effects_on = true;
         p.effect_sound = 3;
       },
       true},
  };
  // Each reference height is read from the second of two identical frames. The version with the
  // hint must be more than 8 px taller.
  audio = {};
  frame();
  const float with_hint = frame();
  audio.music_on = true;
  frame();
  const float without = frame();
  ASSERT_GT(with_hint, without + 8.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    audio = {};
    c.set(audio);
    // Both the predicate and the drawn height must agree with each case.
    EXPECT_EQ(!synthesized_sound_selected(audio), c.hint);
    frame();
    EXPECT_EQ(frame(), c.hint ? with_hint : without);
  }
}

}  // namespace
}  // namespace miravel
