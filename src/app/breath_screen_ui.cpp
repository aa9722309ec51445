/*
 * Draws the breathing practice screen in painter order: veil, particles, outer halo, track,
 * progress ring, orb body, labels, then an ImGui control window whose button result is acted on at
 * the end. Each frame, draw_breath_screen also eases the orb colour and steps the swirl on the
 * App's BreathSettings before drawing, so calling it is not free of side effects. Labels go
 * through function-local static CachedText slots, so an unchanged text is not laid out again. Glow
 * meshes reuse a static scratch mesh and vertex vector. These statics are shared by every call, so
 * calls must not overlap.
 */
#include "app/breath_screen.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/app.h"
#include "breath/breath_coupling.h"
#include "breath/breath_practice.h"
#include "breath/breath_texts.h"
#include "breath/breath_timer.h"

namespace miravel {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr gui::Rgba VEIL_RGB{4, 6, 14, 255};
constexpr gui::Rgba ORB_LABEL_COLOR{18, 22, 36, 230};
constexpr gui::Rgba LINE_COLOR{157, 161, 176, 200};
constexpr gui::Rgba OUTLINE_COLOR{7, 9, 20, 170};
constexpr gui::Rgba OUTLINED_TEXT_COLOR{255, 252, 248, 255};
constexpr gui::Rgba PAUSE_HINT_COLOR{235, 215, 170, 255};
constexpr gui::Rgba HINT_COLOR{150, 155, 175, 255};
constexpr gui::Rgba CONTROLS_FILL{9, 10, 16, 200};
constexpr gui::Rgba CONTROLS_STROKE{33, 36, 47, 70};
constexpr std::array<float, 3> BACKDROP{12.0f, 16.0f, 34.0f};

// One line of text laid out once and kept until its text, font or the glyph
// cache changes.
struct CachedText {
  fonts::TextLayout layout;
  // valid starts false, so the first get always lays out whatever generation holds.
  unsigned generation = ~0u;
  bool valid = false;

  const fonts::TextLayout& get(fonts::Font font, std::string_view text) {
    const unsigned gen = fonts::glyph_cache_generation();
    // A new layout is made when the glyph cache generation moved or the font family, size or text
    // differs from what was stored. Otherwise the kept layout is returned as is.
    if (!valid || gen != generation || layout.font.family != font.family || layout.font.size != font.size ||
        layout.text != text) {
      layout = fonts::layout_text(font, text);
      // The key fields are stored on the layout so the comparison above sees them next time.
      layout.text.assign(text);
      layout.font = font;
      generation = gen;
      valid = true;
    }
    // The reference stays valid only until the next get on the same slot changes it.
    return layout;
  }
};

// Each label kind has its own slot. If one slot were shared, alternating texts would force a new
// layout on every call.
struct ScreenTexts {
  CachedText label, number, hint, pattern, time;
  std::string pattern_text, time_text;
};
// Constructed on first use and kept for the program's life, shared by all draw_breath_screen
// calls.
ScreenTexts& screen_texts() {
  static ScreenTexts t;
  return t;
}

GlowMesh& scratch_mesh() {
  static GlowMesh m;
  return m;
}

// Centres by subtracting half the layout size. For example, an 80×20 layout at (400, 300) is drawn
// from (360, 290).
void draw_centered(gui::Painter& painter, const fonts::TextLayout& l, float x, float y, gui::Rgba c) {
  fonts::draw_layout(painter, l, {x - l.size.x * 0.5f, y - l.size.y * 0.5f}, c);
}

void draw_outlined_layout(bool outline, gui::Painter& painter, gui::Rgba plain, float x, float y,
                          const fonts::TextLayout& l) {
  if (outline) {
    // Four 1.5 px offsets plus an extra 2.5 px one below give a heavier shadow underneath. The
    // dark copies go first so the light text lands on top.
    const gui::Vec2 offsets[5] = {{-1.5f, 0.0f}, {1.5f, 0.0f}, {0.0f, -1.5f}, {0.0f, 1.5f}, {0.0f, 2.5f}};
    for (const gui::Vec2& o : offsets) draw_centered(painter, l, x + o.x, y + o.y, OUTLINE_COLOR);
    draw_centered(painter, l, x, y, OUTLINED_TEXT_COLOR);
  } else {
    draw_centered(painter, l, x, y, plain);
  }
}

bool button_at(const char* label, float size) {
  // A size of 0 or less keeps the current font. The push and pop use the same condition, so the
  // font stack stays balanced when ui_font returns null.
  ImFont* f = size > 0.0f ? fonts::ui_font(size) : nullptr;
  if (f) ImGui::PushFont(f);
  const bool clicked = ImGui::Button(fonts::ui_text(label));
  if (f) ImGui::PopFont();
  return clicked;
}

// SameLine on both sides keeps the separator on the same row as its neighbours.
void vertical_separator() {
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
}

}  // namespace

void radial_glow_mesh(gui::Painter& painter, float cx, float cy, float radius, std::span<const GlowStop> stops) {
  GlowMesh& m = scratch_mesh();
  build_glow_mesh(m, {cx, cy}, radius, stops);
  // When build_glow_mesh yields no indices, nothing is added.
  if (m.indices.empty()) return;
  const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
  // Static so its capacity is reused from call to call. Each vertex takes the font atlas's
  // white-pixel UV so the mesh draws as flat colour under ImGui's texture.
  static std::vector<gui::MeshVertex> vertices;
  vertices.resize(m.pos.size());
  for (std::size_t i = 0; i < m.pos.size(); ++i) vertices[i] = {m.pos[i], {white.x, white.y}, m.color[i]};
  painter.mesh(vertices, m.indices);
}

void draw_outlined_text(bool outline, gui::Painter& painter, gui::Rgba plain, float x, float y, std::string_view text,
                        fonts::Font font) {
  // Lays out the text afresh on every call, unlike the cached texts on the practice screen.
  draw_outlined_layout(outline, painter, plain, x, y, fonts::layout_text(font, text));
}

// result is written only on a click, so the caller must reset it. The fullscreen button is checked
// last and wins if two are clicked in one frame.
void breath_overlay_controls(float& volume, bool& running, bool finished, int& result, bool fullscreen) {
  if (finished) {
    if (button_at("再一次", 15.0f)) result = 2;
    ImGui::SameLine();
    if (button_at("回到通道", 15.0f)) result = 1;
  } else {
    if (button_at(running ? "暫停" : "繼續", 15.0f)) running = !running;
    ImGui::SameLine();
    if (button_at("結束", 15.0f)) result = 1;
  }
  ImGui::SameLine();
  if (button_at(fullscreen ? "離開全螢幕" : "全螢幕", 0.0f)) result = 3;
  vertical_separator();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(fonts::ui_text("音量"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(100.0f);
  // The slider works in percent: a volume of 0.37 shows as 37. volume is written back only when
  // the slider reports a change.
  float v = volume * 100.0f;
  if (ImGui::SliderFloat("##breath_volume", &v, 0.0f, 100.0f, "%.0f")) volume = v / 100.0f;
  vertical_separator();
  ImFont* small = fonts::ui_font(12.0f);
  if (small) ImGui::PushFont(small);
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(gui::to_imgui_color4(HINT_COLOR), "%s", fonts::ui_text("空白鍵 暫停／繼續　Esc 結束"));
  if (small) ImGui::PopFont();
}

// Packs the App's breath settings and audio state into the form the timer step takes.
void advance_breath_timer(App& app, float dt) { advance_breath_timer({app.breath, app.audio}, dt); }

// A finished practice always shows the controls, and screenshot mode follows only its panel flag.
// Otherwise the controls stay up for 3 s after activity: with activity at 10.0, they show through
// now = 13.0.
bool breath_controls_shown(const App& app, double now) {
  if (app.breath.finished) return true;
  if (app.screenshot_mode()) return app.screenshot_panel != 0;
  return now - app.last_activity <= 3.0;
}

void draw_breath_screen(App& app, gui::Frame& frame, gui::Painter& painter, gui::Rect window, double now, float dt,
                        bool fullscreen) {
  BreathSettings& b = app.breath;
  const bool blend = b.background == BREATH_BACKGROUND_BLEND;
  const BreathGeometry g = breath_geometry(window, b.background);
  // o is the orb's opacity. A NaN transparency counts as 0, giving o = 1; 0.3 gives 0.7; values
  // outside 0..1 are clamped first.
  const float o = 1.0f - std::clamp(std::isnan(b.orb_transparency) ? 0.0f : b.orb_transparency, 0.0f, 1.0f);

  // 1. Veil.
  const std::uint8_t veil_alpha = b.background == BREATH_BACKGROUND_DARK ? 255 : (blend ? 45 : 165);
  // Alpha is 255 on the dark background, 45 when blending and 165 otherwise.
  painter.rect_filled(window, gui::premultiply(VEIL_RGB.r, VEIL_RGB.g, VEIL_RGB.b, veil_alpha));

  // 2. The moment; 3. orb colour; 4. swirl.
  const BreathMoment m = breath_moment(b, now);
  const float r = g.radius(m.level);
  // Both steps change b using dt, so with dt = 0 (screenshot mode) the colour and swirl stay where
  // they are.
  ease_orb_color(b, breath_target_color(b, m), dt);
  step_swirl(b, swirl_speed(m), dt);
  const std::array<float, 3> c = b.orb_color;

  // 5. Particles.
  for (const BreathParticle& p : breath_particles(g, r, b.swirl_phase, b.swirl_turn, o)) {
    const gui::Rgba col = light_color(c, p.brightness);
    if (col.r == 0 && col.g == 0 && col.b == 0) continue;  // adds no light
    painter.circle_filled(p.pos, p.radius, col);
  }

  // 6. Outer halo.
  {
    // Each brightness is capped at 1 before light_color sees it.
    const GlowStop stops[] = {{0.0f, light_color(c, std::min(0.3f * o, 1.0f))},
                              {0.35f, light_color(c, std::min(0.16f * o, 1.0f))},
                              {0.7f, light_color(c, std::min(0.05f * o, 1.0f))},
                              {1.0f, gui::TRANSPARENT}};
    radial_glow_mesh(painter, g.cx, g.cy, 2.6f * r, stops);
  }

  // 7. Track.
  const gui::Vec2 centre{g.cx, g.cy};
  painter.circle_stroke(centre, g.ring_r, color_at_alpha(c, std::min(0.1f * o, 1.0f)), 2.0f, 128);

  // 8. Progress ring.
  if (m.ring) {
    // Segments scale with the sweep at 120 per full turn, with at least 2. A full turn gives 120
    // segments and 121 points, and a quarter turn gives 30; the array holds 122. Angles start at
    // -π/2, the top of the ring.
    const int n = std::max(static_cast<int>(std::ceil(m.sweep / (2.0f * PI) * 120.0f)), 2);
    std::array<gui::Vec2, 122> pts{};
    for (int j = 0; j <= n; ++j) {
      const float a = static_cast<float>(j) * m.sweep / static_cast<float>(n) - 0.5f * PI;
      pts[j] = {g.cx + std::cos(a) * g.ring_r, g.cy + std::sin(a) * g.ring_r};
    }
    painter.polyline(std::span<const gui::Vec2>(pts.data(), n + 1), color_at_alpha(c, std::min(0.75f * o, 1.0f)), 3.0f);
    // The bright dot marks the head of the arc at the current sweep.
    const float a = m.sweep - 0.5f * PI;
    painter.circle_filled({g.cx + std::cos(a) * g.ring_r, g.cy + std::sin(a) * g.ring_r}, 4.5f,
                          color_at_alpha({255.0f, 255.0f, 255.0f}, std::min(0.85f * o, 1.0f)));
  }

  // 9. Orb body.
  if (blend) {
    // Blend mode draws a paler, translucent body plus a separate shine layer. The other branch
    // draws one more opaque body.
    const GlowStop body[] = {{0.0f, color_at_alpha(mix_white(c, 0.6f), 0.42f * o)},
                             {0.5f, color_at_alpha(mix_white(c, 0.25f), std::min(0.3f * o, 1.0f))},
                             {0.88f, color_at_alpha(c, 0.2f * o)},
                             {1.0f, gui::TRANSPARENT}};
    radial_glow_mesh(painter, g.cx, g.cy, 1.06f * r, body);
    const GlowStop shine[] = {{0.0f, light_color(mix_white(c, 0.5f), std::min(0.45f * o, 1.0f))},
                              {0.6f, light_color(c, std::min(0.3f * o, 1.0f))},
                              {0.92f, light_color(c, std::min(0.22f * o, 1.0f))},
                              {1.0f, gui::TRANSPARENT}};
    radial_glow_mesh(painter, g.cx, g.cy, 1.1f * r, shine);
    painter.circle_stroke(centre, r, color_at_alpha(mix_white(c, 0.5f), 0.7f * o), 1.6f, 128);
  } else {
    const GlowStop body[] = {{0.0f, color_at_alpha(mix_white(c, 0.75f), 0.95f * o)},
                             {0.45f, color_at_alpha(mix_white(c, 0.35f), 0.85f * o)},
                             {0.85f, color_at_alpha(c, 0.62f * o)},
                             {0.94f, color_at_alpha(c, 0.35f * o)},
                             {1.0f, gui::TRANSPARENT}};
    radial_glow_mesh(painter, g.cx, g.cy, 1.06f * r, body);
    painter.circle_stroke(centre, r, color_at_alpha(mix_white(c, 0.5f), 0.55f * o), 1.2f, 128);
  }

  // 10. Labels.
  ScreenTexts& texts = screen_texts();
  const fonts::Font label_font{fonts::Family::Thin, g.label};
  if (blend) {
    // In blend mode a dim backdrop glow sits under the labels, offset 0.1 label-height downward,
    // to set them apart from the picture behind.
    const GlowStop backdrop[] = {{0.0f, color_at_alpha(BACKDROP, 0.42f * o)},
                                 {0.55f, color_at_alpha(BACKDROP, 0.28f * o)},
                                 {1.0f, gui::TRANSPARENT}};
    radial_glow_mesh(painter, g.cx, g.cy + 0.1f * g.label, 1.9f * g.label, backdrop);
  }
  // The phase label sits above the centre and the number below it.
  draw_outlined_layout(blend, painter, ORB_LABEL_COLOR, g.cx, g.cy - 0.32f * g.label,
                       texts.label.get(label_font, breath_phase_label(b)));
  if (const auto number = breath_number(b)) {
    char buf[24];
    // A 24-byte buffer fits any long long in decimal. len is the count snprintf reports.
    const int len = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(*number));
    draw_outlined_layout(blend, painter, ORB_LABEL_COLOR, g.cx, g.cy + 0.62f * g.label,
                         texts.number.get({fonts::Family::Thin, g.number}, std::string_view(buf, len)));
  }
  // The pause hint shows only while paused and not finished, placed just above the track.
  if (!b.finished && !b.running) {
    draw_centered(painter, texts.hint.get({fonts::Family::Proportional, g.hint}, BREATH_PAUSE_HINT), g.cx,
                  g.cy - (0.045f * g.s + g.ring_r), PAUSE_HINT_COLOR);
  }
  // Rebuilt every frame; the cache lays them out again only when the strings actually change.
  texts.pattern_text = breath_pattern_line(b);
  texts.time_text = breath_time_line(b);
  const fonts::Font line_font{fonts::Family::Thin, g.line};
  const float pattern_y = g.cy + g.ring_r + 0.065f * g.s;
  const fonts::TextLayout& pattern = texts.pattern.get(line_font, texts.pattern_text);
  const fonts::TextLayout& time = texts.time.get(line_font, texts.time_text);
  if (blend) {
    draw_outlined_layout(true, painter, LINE_COLOR, g.cx, pattern_y, pattern);
    draw_outlined_layout(true, painter, LINE_COLOR, g.cx, pattern_y + 0.04f * g.s, time);
  } else {
    draw_centered(painter, pattern, g.cx, pattern_y, LINE_COLOR);
    draw_centered(painter, time, g.cx, pattern_y + 0.04f * g.s, LINE_COLOR);
  }

  // 11. Control area.
  if (!breath_controls_shown(app, now)) return;
  // Pivot (0.5, 1) anchors the window's bottom centre 22 px above the window's bottom edge.
  ImGui::SetNextWindowPos(ImVec2(window.center().x, window.max.y - 22.0f), ImGuiCond_Always, ImVec2(0.5f, 1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14.0f, 8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, gui::to_imgui_color(CONTROLS_FILL));
  ImGui::PushStyleColor(ImGuiCol_Border, gui::to_imgui_color(CONTROLS_STROKE));
  ImGui::PushStyleColor(ImGuiCol_BorderShadow, IM_COL32(0, 0, 0, 0));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  int result = 0;
  // End runs whether or not Begin returned true. The three colour and three style-variable pushes
  // are popped after it.
  if (ImGui::Begin("##breath_controls", nullptr, flags)) {
    // A local copy lets the pause toggle be dropped once the practice is finished.
    bool running = b.running;
    breath_overlay_controls(b.volume, running, b.finished, result, fullscreen);
    if (running != b.running && !b.finished) b.running = running;
  }
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
  // The result is applied after the window and style stack are closed. 1 turns the practice off, 2
  // restarts it from now, and 3 flips fullscreen.
  switch (result) {
    case 1: b.enabled = false; break;
    case 2: start_breath_practice({b, app.journey, app.last_activity}, now); break;
    case 3: frame.set_fullscreen(!fullscreen); break;
    default: break;
  }
}

}  // namespace miravel
