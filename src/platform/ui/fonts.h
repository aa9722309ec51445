// Text for the program's own pictures and fonts for the toolkit's widgets.
//
// Painter text (titles, captions, flying characters, the breathing screen) is
// drawn from a glyph cache: each glyph is rasterised from the font file at the
// pixel size it is drawn at, the first time it is needed, so text stays sharp
// at any size. Widget text uses the toolkit's font atlas, built with only the
// characters the program uses; characters met later through ui_text() are
// added by rebuilding the atlas between two frames.
//
// Everything here runs on the UI thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "platform/fonts.h"
#include "platform/ui/gui.h"

namespace miravel::fonts {

// Strong: emphasised widget text in a heavier face (see strong_ui_font).
enum class Family : std::uint8_t { Proportional, Monospace, Thin, Strong };

struct Font {
  Family family = Family::Proportional;
  float size = 14.0f;  // points: the height of one line
};

// Finds the font files of this system (Debian paths, then fontconfig) and
// registers them: step one of creating the App.
FontDefinitions platform_font_definitions();

// Hands the definitions to the GUI: builds the widget atlas and installs the
// hook that rebuilds it between frames. Call once, from the app creator.
void install_fonts(gui::CreationContext& ctx, FontDefinitions defs);

// One glyph placed on a line, relative to the line's top-left corner.
struct PlacedGlyph {
  ImTextureID texture = nullptr;
  gui::Rect quad;  // points
  gui::Vec2 uv0, uv1;
};

// A single line of text laid out once and drawable many times.
struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  gui::Vec2 size;  // width and height of the line, points
  // Set when no font file could be loaded: drawn with the toolkit's own font.
  bool toolkit_font = false;
  Font font;
  std::string text;
};

// Lays out one line (no wrapping). letter_spacing is extra space between
// neighbouring letters (negative: closer).
TextLayout layout_text(Font font, std::string_view utf8, float letter_spacing = 0.0f);
gui::Vec2 measure_text(Font font, std::string_view utf8, float letter_spacing = 0.0f);

// Draws a laid-out line with its top-left corner at `top_left`, in a
// premultiplied colour (alpha 0: additive light).
void draw_layout(gui::Painter& painter, const TextLayout& layout, gui::Vec2 top_left, gui::Rgba color);
// The same line turned by `angle` radians (positive: clockwise on screen)
// about its own centre, which is placed at `center`.
void draw_layout_rotated(gui::Painter& painter, const TextLayout& layout, gui::Vec2 center, float angle,
                         gui::Rgba color);

void draw_text(gui::Painter& painter, Font font, gui::Vec2 top_left, gui::Rgba color, std::string_view utf8,
               float letter_spacing = 0.0f);
void draw_text_centered(gui::Painter& painter, Font font, gui::Vec2 center, gui::Rgba color, std::string_view utf8,
                        float letter_spacing = 0.0f);

// Size of the toolkit's default widget font.
inline constexpr float DEFAULT_UI_FONT_SIZE = 14.0f;

// Widget fonts. The pointer is valid for the current frame only (the atlas
// may be rebuilt between frames): ask again every frame. A size not built yet
// is added for the next frame; until then the nearest built size is returned.
ImFont* ui_font(float size, Family family = Family::Proportional);
// Makes sure the widget atlas holds every character of `utf8` (from the next
// frame on) and returns `utf8` unchanged, so it can wrap any label.
const char* ui_text(const char* utf8);
void need_ui_glyphs(std::string_view utf8);

// Strong widget text. The font of the heavier face at `size`, or null while
// there is none: when no heavier face could be read, and in the frame before
// the first strong size is built. Strong text is then drawn in the regular
// face twice, one pixel apart (what the two functions below do).
ImFont* strong_ui_font(float size);
// Size of a strong text at `size` pixels, and the text drawn at `pos`.
ImVec2 strong_text_size(float size, std::string_view utf8);
void add_strong_text(ImDrawList* dl, float size, ImVec2 pos, ImU32 color, std::string_view utf8);
// The second drawing that makes regular text at `pos` look strong while
// there is no heavier face: the text in `font` (null: the current one, at
// its size) once more, one pixel to the right.
void add_faux_bold_stroke(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 color, std::string_view utf8);

// Glyph cache pages (2048 x 2048, one channel) kept between frames; a frame
// that needs more gets them, and the cache starts afresh after it.
inline constexpr int GLYPH_PAGE_BUDGET = 4;

// Figures for tests and start-up measurements.
struct FontStats {
  int faces = 0;                   // font files in use
  int ui_atlas_builds = 0;         // widget atlas builds so far
  int ui_glyphs = 0;               // characters requested for widgets
  int cache_pages = 0;             // glyph cache textures
  int cached_glyphs = 0;           // rasterised glyphs currently cached
  int rasterised = 0;              // glyphs rasterised so far
  double last_atlas_build_ms = 0;  // time of the last widget atlas build
};
FontStats font_stats();

// Height in pixels of the bitmap the cache holds for one character drawn at
// `font` (0 when the character has no outline or no font file is loaded).
int cached_glyph_pixel_height(Font font, char32_t codepoint);

// Whether a font file of `family` maps the character to a glyph (false
// when no font file is loaded).
bool has_glyph(Family family, char32_t codepoint);

// Called between frames by the installed hook; exposed for tests.
void rebuild_ui_atlas_if_needed();
// Frees the glyph cache (between frames) once it has outgrown its budget.
void trim_glyph_cache_if_needed();
// Grows by one each time the glyph cache is freed: text laid out before a
// change of this number must be laid out again.
unsigned glyph_cache_generation();

}  // namespace miravel::fonts
