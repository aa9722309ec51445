// Title lines and painter text, drawn in a real window and captured through
// the screenshot steps.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <tuple>

#include "app/title_lines.h"
#include "platform/ui/fonts.h"
#include "selftest/screenshot_ui.h"
#include "support/gl_context_gui.h"

using namespace miravel;
namespace fs = std::filesystem;

namespace {

// Each frame draws the title lines at progress p_ in style style_ over the frame's content rect.
// It then hands the frame to the screenshot step, which writes the PNG to path_ using state_ and
// written_.
class ShotApp final : public gui::App {
 public:
  ShotApp(float p, int style, std::string path) : p_(p), style_(style), path_(std::move(path)) {}
  void update(gui::Frame& frame) override {
    draw_title_lines(frame.background(), frame.input().content_rect, p_, style_, false);
    selftest::screenshot_capture_step(frame, state_, path_, written_);
  }
  int frames() const { return int(state_.frame_counter); }

 private:
  float p_;
  int style_;
  std::string path_;
  selftest::ScreenshotFrameState state_;
  // Shared atomic flag, false until set; copies of the shared pointer all see the same value.
  selftest::ScreenshotWrittenFlag written_ = std::make_shared<std::atomic<bool>>(false);
};

// RGBA bytes, four per pixel, in the row order stbi_load returns.
struct Picture {
  int w = 0, h = 0;
  std::vector<std::uint8_t> px;
  // Pixels in rows [y0, y1) whose brightest channel is at least `level`.
  int count(float y0, float y1, int level, bool dark_below = false) const {
    // y0 and y1 are fractions of the height: with h = 360, 0.70..0.85 covers rows 252..305, which
    // is 54 rows of 640 pixels.
    int n = 0;
    for (int y = int(y0 * h); y < int(y1 * h); ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
        const int m = std::max({p[0], p[1], p[2]});
        // With dark_below the count flips to pixels whose brightest channel is at most level.
        n += dark_below ? (m <= level) : (m >= level);
      }
    return n;
  }
};

Picture shoot(float p, int style) {
  // The process id keeps concurrent test processes from writing the same file.
  const fs::path out = fs::temp_directory_path() / ("miravel_title_" + std::to_string(::getpid()) + ".png");
  gui::WindowOptions opts;
  opts.title = "title test";
  opts.inner_size = {640, 360};
  const std::string failure = gui::run_native(opts, [&](gui::CreationContext& ctx) {
    fonts::install_fonts(ctx, fonts::platform_font_definitions());
    return std::make_unique<ShotApp>(p, style, out.string());
  });
  EXPECT_EQ(failure, "");
  Picture pic;
  int n = 0;
  stbi_uc* d = stbi_load(out.c_str(), &pic.w, &pic.h, &n, 4);
  // If the PNG could not be read the picture stays 0 by 0, which the callers' size asserts catch.
  if (d) {
    pic.px.assign(d, d + std::size_t(pic.w) * pic.h * 4);
    stbi_image_free(d);
  }
  // MIRAVEL_KEEP_SHOTS=folder keeps the pictures there for a look.
  if (const char* keep = std::getenv("MIRAVEL_KEEP_SHOTS"))
    fs::copy_file(out,
                  fs::path(keep) / ("title_p" + std::to_string(int(p * 100)) + "_s" + std::to_string(style) + ".png"),
                  fs::copy_options::overwrite_existing);
  fs::remove(out);
  return pic;
}

}  // namespace

TEST(TitleAlpha, FadesWithProgress) {
  // Alpha stays 1 up to at least 0.03, is 0.5 at 0.16 and 0 at 0.3. It first drops to 0.003
  // between 0.28 and 0.283, and a NaN progress counts as fully visible.
  EXPECT_FLOAT_EQ(title_alpha(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(title_alpha(0.03f), 1.0f);
  EXPECT_NEAR(title_alpha(0.16f), 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(title_alpha(0.3f), 0.0f);
  EXPECT_GT(title_alpha(0.28f), 0.003f);
  EXPECT_LE(title_alpha(0.283f), 0.003f);
  EXPECT_FLOAT_EQ(title_alpha(std::nanf("")), 1.0f);
}

TEST(TitleLinesShot, LinesShowEarlyAndVanishLater) {
  const Picture early = shoot(0.1f, 0);
  ASSERT_EQ(early.w, 640);
  ASSERT_EQ(early.h, 360);
  // Line 1 spans about 0.70..0.85 of the height, lines 2 and 3 below it.
  EXPECT_GT(early.count(0.70f, 0.85f, 200), 300);
  EXPECT_GT(early.count(0.87f, 0.905f, 60), 40);
  EXPECT_GT(early.count(0.91f, 0.95f, 60), 40);
  // Level 1 means any non-black pixel, so everything above 0.6 of the height stays pure black.
  EXPECT_EQ(early.count(0.0f, 0.6f, 1), 0);  // nothing above the lines
  const Picture late = shoot(0.5f, 0);
  ASSERT_EQ(late.h, 360);
  EXPECT_EQ(late.count(0.0f, 1.0f, 1), 0);
}

TEST(TitleLinesShot, InkStylesDrawDarkTextInALightHalo) {
  const Picture ink = shoot(0.0f, 1);
  ASSERT_EQ(ink.h, 360);
  // Over black the dark letters barely show; the near-white halo does.
  EXPECT_GT(ink.count(0.70f, 0.85f, 20), 300);
  // Some pixels in the band pass 20, but none reach 120.
  EXPECT_EQ(ink.count(0.70f, 0.85f, 120), 0);
}

TEST(PainterText, GlyphsAreRasterisedAtTheDrawnSize) {
  std::string why;
  // Painter text needs a GL context; without one the test is skipped rather than failed.
  if (!miravel::testing::ensure_gl_context(&why)) GTEST_SKIP() << why;
  ImGui::CreateContext();
  gui::CreationContext ctx;  // no runner: no atlas texture, but glyph textures
  int dummy = 0;
  ctx.gl_context = &dummy;
  fonts::install_fonts(ctx, fonts::platform_font_definitions());
  if (fonts::font_stats().faces == 0) GTEST_SKIP() << "no font files";
  const fonts::Font small{fonts::Family::Proportional, 20.0f};
  const gui::Vec2 a = fonts::measure_text(small, "澄心境 Miravel");
  const gui::Vec2 b = fonts::measure_text({fonts::Family::Proportional, 200.0f}, "澄心境 Miravel");
  EXPECT_GT(a.x, 60.0f);
  // Ten times the size should give ten times the width, within 0.5, and the 200-pixel font
  // measures exactly 200 high.
  EXPECT_NEAR(b.x / a.x, 10.0f, 0.5f);
  EXPECT_FLOAT_EQ(b.y, 200.0f);
  // Letter spacing goes between letters only: n - 1 gaps.
  const gui::Vec2 spaced = fonts::measure_text(small, "ABCD", 3.0f);
  // Spacing 3 between four letters adds three gaps, 3 × 3 = 9 pixels.
  EXPECT_NEAR(spaced.x - fonts::measure_text(small, "ABCD").x, 9.0f, 1.01f);
  EXPECT_GT(fonts::font_stats().ui_glyphs, 500);
  EXPECT_EQ(fonts::font_stats().ui_atlas_builds, 1);

  // Large text gets bitmaps of its own size, not a small glyph scaled up.
  const int before = fonts::font_stats().rasterised;
  // A non-integer size and a large one check that the glyph's pixel height keeps its ratio to the
  // requested size.
  const float sizes[] = {24.0f, 121.344f, 384.0f};
  std::vector<float> ratio;
  for (float size : sizes) {
    const int h = fonts::cached_glyph_pixel_height({fonts::Family::Proportional, size}, U'澄');
    ratio.push_back(float(h) / size);
  }
  EXPECT_GT(ratio[0], 0.5f);
  EXPECT_NEAR(ratio[1], ratio[0], 0.05f);
  EXPECT_NEAR(ratio[2], ratio[0], 0.05f);
  // One rasterisation per size; asking again at 384 is served from the cache.
  EXPECT_EQ(fonts::font_stats().rasterised - before, 3);
  fonts::cached_glyph_pixel_height({fonts::Family::Proportional, 384.0f}, U'澄');
  EXPECT_EQ(fonts::font_stats().rasterised - before, 3);  // cached
  ImGui::DestroyContext();
}

TEST(PainterText, CacheOutgrowingItsBudgetIsFreedBetweenFrames) {
  std::string why;
  if (!miravel::testing::ensure_gl_context(&why)) GTEST_SKIP() << why;
  ImGui::CreateContext();
  gui::CreationContext ctx;
  int dummy = 0;
  ctx.gl_context = &dummy;
  fonts::install_fonts(ctx, fonts::platform_font_definitions());
  if (fonts::font_stats().faces == 0) GTEST_SKIP() << "no font files";
  // 700-pixel characters: a handful fill a page.
  const fonts::Font huge{fonts::Family::Proportional, 700.0f};
  std::vector<fonts::TextLayout> frame;
  char32_t cp = 0x4E00;
  // Stops as soon as the cache passes its page budget, or after 200 characters.
  while (fonts::font_stats().cache_pages <= fonts::GLYPH_PAGE_BUDGET && cp < 0x4E00 + 200) {
    // Code points from U+4E00 fit three-byte UTF-8: 0x4E00 becomes E4 B8 80.
    char utf8[4] = {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F)), 0};
    frame.push_back(fonts::layout_text(huge, utf8));
    ++cp;
  }
  const fonts::FontStats full = fonts::font_stats();
  EXPECT_GT(full.cache_pages, fonts::GLYPH_PAGE_BUDGET);
  // Every glyph laid out in this frame still has its own place.
  std::set<std::tuple<void*, float, float>> places;
  for (const auto& l : frame)
    for (const auto& g : l.glyphs) places.insert({g.texture, g.uv0.x, g.uv0.y});
  // The distinct texture and uv0 pairs equal the cached glyph count, so no glyph's place was
  // reused within the frame, even past the budget.
  EXPECT_EQ(int(places.size()), full.cached_glyphs);
  fonts::trim_glyph_cache_if_needed();
  EXPECT_EQ(fonts::font_stats().cache_pages, 1);
  EXPECT_EQ(fonts::font_stats().cached_glyphs, 0);
  EXPECT_GT(fonts::cached_glyph_pixel_height(huge, U'一'), 0);  // rasterised again on demand
  ImGui::DestroyContext();
}

TEST(WidgetFonts, MissingCharactersAndSizesArriveWithTheNextBuild) {
  ImGui::CreateContext();
  gui::CreationContext ctx;
  fonts::install_fonts(ctx, fonts::platform_font_definitions());
  if (fonts::font_stats().faces == 0) GTEST_SKIP() << "no font files";
  ImFont* f15 = fonts::ui_font(fonts::DEFAULT_UI_FONT_SIZE);
  ASSERT_NE(f15, nullptr);
  EXPECT_FLOAT_EQ(f15->FontSize, fonts::DEFAULT_UI_FONT_SIZE);
  EXPECT_EQ(ImGui::GetIO().FontDefault, f15);
  const ImWchar rare = 0x9F98;  // 龘, in no program text
  EXPECT_EQ(f15->FindGlyphNoFallback(rare), nullptr);
  EXPECT_NE(f15->FindGlyphNoFallback(0x2192), nullptr);  // arrows are always there
  EXPECT_NE(f15->FindGlyphNoFallback(0x3001), nullptr);  // and CJK punctuation
  EXPECT_NE(f15->FindGlyphNoFallback(0x6F84), nullptr);  // 澄, a program text
  const char* label = "龘 字";
  // EXPECT_EQ compares the pointers here, so ui_text hands back the very same string when
  // characters are missing.
  EXPECT_EQ(fonts::ui_text(label), label);
  // A size not yet built gets an existing font of another size until the next rebuild.
  ImFont* f21 = fonts::ui_font(21.0f);  // not built yet: nearest size for now
  ASSERT_NE(f21, nullptr);
  EXPECT_NE(f21->FontSize, 21.0f);
  const int builds = fonts::font_stats().ui_atlas_builds;
  // This one rebuild adds both the 21-pixel font and the rare character.
  fonts::rebuild_ui_atlas_if_needed();
  EXPECT_EQ(fonts::font_stats().ui_atlas_builds, builds + 1);
  EXPECT_FLOAT_EQ(fonts::ui_font(21.0f)->FontSize, 21.0f);
  EXPECT_NE(fonts::ui_font(fonts::DEFAULT_UI_FONT_SIZE)->FindGlyphNoFallback(rare), nullptr);
  fonts::rebuild_ui_atlas_if_needed();  // nothing new: no rebuild
  EXPECT_EQ(fonts::font_stats().ui_atlas_builds, builds + 1);
  ImGui::DestroyContext();
}
