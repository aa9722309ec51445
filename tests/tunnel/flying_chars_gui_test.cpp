// The flying characters inside the App: the font has every character of the
// pool, the frame steps move them, and --fly warms them up the same way each
// time.
#include <gtest/gtest.h>
#include <imgui.h>

#include <set>

#include "app/app.h"
#include "platform/ui/fonts.h"
#include "tunnel/flying_chars.h"

namespace miravel {
namespace {

// No key is ever pressed and the window is never fullscreen, so the frame steps run with no input
// side effects.
struct NoKeys final : ShortcutInput {
  bool pressed(ShortcutKey) const override { return false; }
  bool is_fullscreen() const override { return false; }
  void request_fullscreen(bool) override {}
};

TEST(FlyingCharsFont, EveryPoolCharacterHasAGlyph) {
  gui::CreationContext ctx;  // no window, no GL: the font files alone
  fonts::install_fonts(ctx, fonts::platform_font_definitions());
  // Without any font face there is nothing to check glyphs against.
  ASSERT_GT(fonts::font_stats().faces, 0) << "no font files found";
  const std::vector<std::string> pool = build_char_pool(COMMON_CHARS);
  ASSERT_EQ(pool.size(), 1194u);
  std::string missing;
  for (const std::string& c : pool) {
    const auto* b = reinterpret_cast<const unsigned char*>(c.data());
    // Decodes a three-byte UTF-8 sequence; every pool character takes exactly three bytes, as the
    // pool tests check.
    const char32_t cp = (char32_t(b[0] & 0x0F) << 12) | (char32_t(b[1] & 0x3F) << 6) | char32_t(b[2] & 0x3F);
    if (!fonts::has_glyph(fonts::Family::Proportional, cp)) missing += c;
  }
  EXPECT_EQ(missing, "");
  // A control case: a code point that no font covers must report no glyph.
  EXPECT_FALSE(fonts::has_glyph(fonts::Family::Proportional, 0x10FFFD));  // private use: none
}

TEST(FlyingCharsApp, FrameStepsMoveThemAtTheFlowSpeed) {
  App app;
  app.flying_chars.enabled = true;
  // A fixed generator state makes the spawned characters repeat from run to run.
  app.flying_chars.rng_state = 99;
  NoKeys keys;
  // The first frame steps fill the empty list to the default count of 24 at once.
  run_frame_steps(app, 0.1f, 0.5, keys);
  ASSERT_EQ(app.flying_chars.items.size(), 24u);
  const std::vector<FlyingChar> before = app.flying_chars.items;
  // With flow speed 0 no character moves, so every depth stays as it was.
  app.flow_speed = 0.0f;
  run_frame_steps(app, 0.1f, 0.6, keys);
  ASSERT_EQ(app.flying_chars.items.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(app.flying_chars.items[i].depth, before[i].depth);
  app.flow_speed = 2.0f;
  run_frame_steps(app, 0.01f, 0.61, keys);
  // Toward the viewer each depth shrinks by the factor 1 − speed·flow·0.32·dt; with flow 2 and dt
  // 0.01, k is 0.0064, so an item of speed 1 keeps 0.9936 of its depth.
  const float k = 2.0f * 0.32f * 0.01f;
  EXPECT_FLOAT_EQ(app.flying_chars.items[0].depth, before[0].depth * (1.0f - before[0].speed * k));
}

TEST(FlyingCharsApp, FlyOptionWarmsUpTheSameCharactersEveryTime) {
  ImGui::CreateContext();
  auto make = [](const char* fly) {
    gui::CreationContext ctx;
    LaunchOptions o;
    o.shot = "/nonexistent/none.png";  // screenshot mode: no settings file is read
    o.fly = fly;
    return create_app(ctx, o);
  };
  // The --fly fields map in order to direction 1, path 1, count 40, orientation 1 and color 2, as
  // the checks below confirm.
  const auto a = make("1,1,40,1,2"), b = make("1,1,40,1,2");
  const FlyingChars& fa = static_cast<const App&>(*a).flying_chars;
  const FlyingChars& fb = static_cast<const App&>(*b).flying_chars;
  EXPECT_TRUE(fa.enabled);
  EXPECT_EQ(fa.direction, 1u);
  EXPECT_EQ(fa.path, 1u);
  EXPECT_EQ(fa.orientation, 1u);
  EXPECT_EQ(fa.color, 2u);
  // Six seconds of motion from the fixed state.
  FlyingChars want = fa;
  want.items.clear();
  // The generator state the warmed-up app is expected to start from, given this --fly string.
  want.rng_state = 18581050327ull;
  // 180 steps of 1/30 s at flow 1 give the six seconds of warm-up.
  for (int i = 0; i < 180; ++i) want.update(1.0f / 30.0f, 1.0f);
  ASSERT_EQ(fa.items.size(), 40u);
  ASSERT_EQ(fb.items.size(), 40u);
  std::set<std::string> texts;
  for (std::size_t i = 0; i < fa.items.size(); ++i) {
    EXPECT_EQ(fa.items[i].text, want.items[i].text);
    EXPECT_EQ(fa.items[i].depth, want.items[i].depth);
    EXPECT_EQ(fb.items[i].depth, fa.items[i].depth);
    EXPECT_EQ(fb.items[i].angle, fa.items[i].angle);
    texts.insert(fa.items[i].text);
  }
  // More than 30 different characters among 40 shows that the warm-up does not repeat a single
  // character.
  EXPECT_GT(texts.size(), 30u);
  EXPECT_EQ(fa.rng_state, want.rng_state);
  ImGui::DestroyContext();
}

}  // namespace
}  // namespace miravel
