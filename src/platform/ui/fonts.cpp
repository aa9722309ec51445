/*
 * Turns font files into drawn text through one shared TextSystem, which install_fonts resets and
 * fills and which must be installed before anything else here is used. Custom text goes through
 * layout_text: each character takes the first face of its family that has it, is rasterised once
 * per face, glyph and quarter-pixel size into shelf-packed 2048-square GL pages, and comes back as
 * textured quads that draw_layout and its variants emit as painter meshes. Widget text uses the
 * toolkit's atlas, rebuilt from the collected characters and requested sizes whenever either
 * grows. Atlas rebuilds and cache trims wait for a hook the runner calls before each frame.
 */
#include "platform/ui/fonts.h"

#include "platform/utf8.h"

#include <epoxy/gl.h>
#include <fontconfig/fontconfig.h>
#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "embedded/ui_glyphs.txt.h"

namespace miravel::fonts {

namespace {

// ---- font faces -------------------------------------------------------------------

struct Face {
  // The name under which the face appears in defs.font_data and in the family lists.
  std::string key;
  // Shared with the definitions, and stbtt_fontinfo points into these bytes, so they must live as
  // long as the face does.
  std::shared_ptr<const FontBytes> bytes;
  // Which face of a collection file the bytes hold, passed on to stb_truetype and to the widget
  // atlas.
  int face_index = 0;
  stbtt_fontinfo info{};
  // Unscaled font units; install_fonts drops a face whose ascent minus descent is not positive.
  int ascent = 0, descent = 0, line_gap = 0;
};

// ---- glyph cache ------------------------------------------------------------------

constexpr int PAGE_SIZE = 2048;
// A request for 1200 px is rasterised at 1000 px and its quad stretched by 1.2 in layout_text.
constexpr float MAX_GLYPH_PX = 1000.0f;  // larger glyphs are scaled up from this
// Pages start zeroed, so this border stays empty and linear sampling never picks up a neighbouring
// glyph.
constexpr int PAD = 2;                   // empty texels around each glyph (linear filtering)

// A row of boxes: y and height fix its band, and x is where the next box on it starts.
struct Shelf {
  int y = 0, height = 0, x = 0;
};

// next_y is the top of the unused strip below the last shelf.
struct Page {
  GLuint texture = 0;
  std::vector<Shelf> shelves;
  int next_y = 0;
};

// A miss is cached too (page -1), so glyphs that cannot be placed are not retried until the cache
// is trimmed.
struct CachedGlyph {
  int page = -1;                     // -1: nothing to draw (space, or no room)
  int x0 = 0, y0 = 0, w = 0, h = 0;  // bitmap box relative to the pen on the baseline, pixels
  float raster_px = 0;               // pixel size the bitmap was made at
  // Texture coordinates of the bitmap itself, inside its padding.
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// size_q is the raster size in quarter pixels: 13.1 px gives lround(52.4) = 52, so the glyph is
// made at 13.0 px.
struct GlyphKey {
  int face, glyph, size_q;
  bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const {
    // Mixes the three fields into one value; equal hashes of different keys are told apart by
    // operator==.
    return (std::size_t(k.face) * 0x9E3779B97F4A7C15ull) ^ (std::size_t(k.glyph) << 20) ^ std::size_t(k.size_q);
  }
};

// ---- widget atlas -------------------------------------------------------------------

struct UiFontSlot {
  Family family;
  float size;
  // Null until the next build_ui_atlas; ui_font hands out another size meanwhile.
  ImFont* font = nullptr;
};

struct TextSystem {
  FontDefinitions defs;
  std::vector<Face> faces;
  // Indexed by the numeric value of Family; within a family, faces keep their definition order,
  // the first being the primary.
  std::array<std::vector<int>, 4> families;  // face indices per Family
  // Without a GL context no page is made and every cached glyph has page -1, so custom text
  // measures but draws nothing.
  bool have_gl = false;

  std::vector<Page> pages;
  std::unordered_map<GlyphKey, CachedGlyph, GlyphKeyHash> glyphs;
  int rasterised = 0;
  // Set once the page count passes GLYPH_PAGE_BUDGET; acted on by trim_glyph_cache_if_needed.
  bool trim_wanted = false;
  // Raised by each trim, when cached texture ids and coordinates stop being valid.
  unsigned generation = 0;

  // One bit per Basic Multilingual Plane code point wanted in the widget atlas.
  std::bitset<0x10000> ui_chars;
  // Inclusive low/high pairs ending in 0, the form the toolkit's font loading takes.
  std::vector<ImWchar> ranges;
  std::vector<UiFontSlot> ui_fonts;  // built (font != nullptr) or waiting
  bool ui_dirty = false;
  bool ui_upload = false;  // the runner's atlas texture exists and must follow
  int ui_builds = 0;
  double last_build_ms = 0;
};

// A single function-local instance; install_fonts overwrites it in place.
TextSystem& sys() {
  static TextSystem s;
  return s;
}

float pixels_per_point() {
  if (ImGui::GetCurrentContext() == nullptr) return 1.0f;
  const float s = ImGui::GetIO().DisplayFramebufferScale.x;
  // Out-of-range or non-finite scales are treated as 1 so that sizes stay usable.
  return (std::isfinite(s) && s > 0.25f && s < 8.0f) ? s : 1.0f;
}

// Adds one empty page and restores the caller's texture binding; false without GL or when no
// texture name is given.
bool make_page(TextSystem& s) {
  if (!s.have_gl) return false;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  if (tex == 0) return false;
  glBindTexture(GL_TEXTURE_2D, tex);
  // Zero coverage everywhere, which is what the padding around each glyph relies on.
  const std::vector<std::uint8_t> zero(std::size_t(PAGE_SIZE) * PAGE_SIZE, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, PAGE_SIZE, PAGE_SIZE, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
  // One coverage channel read as white with that coverage as alpha.
  const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  s.pages.push_back(Page{tex, {}, 0});
  return true;
}

// Finds room for a w x h box (padding included) on a page.
bool place(Page& p, int w, int h, int& x, int& y) {
  for (Shelf& sh : p.shelves) {
    // A shelf takes boxes from 70% of its height up to its height: on a 30-texel shelf, h = 21
    // fits (210 >= 210), h = 20 opens a new shelf, so short glyphs do not waste tall rows.
    if (h <= sh.height && h * 10 >= sh.height * 7 && sh.x + w <= PAGE_SIZE) {
      x = sh.x;
      y = sh.y;
      sh.x += w;
      return true;
    }
  }
  if (p.next_y + h > PAGE_SIZE || w > PAGE_SIZE) return false;
  p.shelves.push_back(Shelf{p.next_y, h, w});
  x = 0;
  y = p.next_y;
  p.next_y += h;
  return true;
}

// The returned reference stays valid across later inserts into the map but not across
// trim_glyph_cache_if_needed, which clears it.
const CachedGlyph& cached_glyph(TextSystem& s, int face, int glyph, float px) {
  const float raster = std::min(px, MAX_GLYPH_PX);
  const GlyphKey key{face, glyph, int(std::lround(raster * 4.0f))};
  auto it = s.glyphs.find(key);
  if (it != s.glyphs.end()) return it->second;
  CachedGlyph g;
  g.raster_px = float(key.size_q) / 4.0f;
  const Face& f = s.faces[std::size_t(face)];
  const float scale = stbtt_ScaleForPixelHeight(&f.info, g.raster_px);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&f.info, glyph, scale, scale, &x0, &y0, &x1, &y1);
  const int w = x1 - x0, h = y1 - y0;
  // Spaces (empty box), glyphs larger than a page, and any glyph without GL are cached as nothing
  // to draw.
  if (w > 0 && h > 0 && w + 2 * PAD <= PAGE_SIZE && h + 2 * PAD <= PAGE_SIZE && s.have_gl) {
    int px0 = 0, py0 = 0, page = -1;
    // Existing pages are tried in order before a new page is made.
    for (std::size_t i = 0; i < s.pages.size() && page < 0; ++i)
      if (place(s.pages[i], w + 2 * PAD, h + 2 * PAD, px0, py0)) page = int(i);
    if (page < 0 && make_page(s) && place(s.pages.back(), w + 2 * PAD, h + 2 * PAD, px0, py0))
      page = int(s.pages.size()) - 1;
    if (page >= 0) {
      // Only flags the trim: textures already placed in layouts for this frame stay alive until
      // the next pre-frame hook.
      if (int(s.pages.size()) > GLYPH_PAGE_BUDGET) s.trim_wanted = true;
      std::vector<std::uint8_t> bitmap(std::size_t(w) * std::size_t(h));
      stbtt_MakeGlyphBitmap(&f.info, bitmap.data(), w, h, w, scale, scale, glyph);
      GLint previous = 0;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
      glBindTexture(GL_TEXTURE_2D, s.pages[std::size_t(page)].texture);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      // The bitmap goes inside the padding of the placed box.
      glTexSubImage2D(GL_TEXTURE_2D, 0, px0 + PAD, py0 + PAD, w, h, GL_RED, GL_UNSIGNED_BYTE, bitmap.data());
      glBindTexture(GL_TEXTURE_2D, GLuint(previous));
      ++s.rasterised;
      g.page = page;
      g.x0 = x0;
      g.y0 = y0;
      g.w = w;
      g.h = h;
      // With px0 = 100, PAD = 2 and w = 10, u0 = 102/2048 and u1 = 112/2048.
      g.u0 = float(px0 + PAD) / PAGE_SIZE;
      g.v0 = float(py0 + PAD) / PAGE_SIZE;
      g.u1 = float(px0 + PAD + w) / PAGE_SIZE;
      g.v1 = float(py0 + PAD + h) / PAGE_SIZE;
    }
  }
  return s.glyphs.emplace(key, g).first->second;
}

// The face of `family` that has the character, else the family's first face
// (whose missing-glyph box is then drawn).
int face_for(const TextSystem& s, const std::vector<int>& family, char32_t cp, int& glyph) {
  for (int fi : family) {
    const int g = stbtt_FindGlyphIndex(&s.faces[std::size_t(fi)].info, int(cp));
    if (g != 0) {
      glyph = g;
      return fi;
    }
  }
  glyph = 0;
  // Requires a non-empty family; every caller checks that first.
  return family.front();
}

// ---- widget atlas -------------------------------------------------------------------

void add_ui_chars(TextSystem& s, std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = utf8::next_codepoint(utf8, i);
    if (cp >= 0x20 && cp < 0x10000 && !s.ui_chars.test(cp)) {
      s.ui_chars.set(cp);
      s.ui_dirty = true;
    }
  }
}

void add_ui_range(TextSystem& s, char32_t lo, char32_t hi) {
  // Does not set ui_dirty: it is used while installing, before the first build.
  for (char32_t c = lo; c <= hi; ++c) s.ui_chars.set(c);
}

// Collapses runs of set bits into pairs: characters 0x20..0x7E and 0xA0..0xFF give {0x20, 0x7E,
// 0xA0, 0xFF, 0}. Code point 0 is skipped since it ends the list.
void build_ranges(TextSystem& s) {
  s.ranges.clear();
  for (std::size_t c = 1; c < 0x10000; ++c) {
    if (!s.ui_chars.test(c)) continue;
    std::size_t e = c;
    while (e + 1 < 0x10000 && s.ui_chars.test(e + 1)) ++e;
    s.ranges.push_back(ImWchar(c));
    s.ranges.push_back(ImWchar(e));
    c = e;
  }
  s.ranges.push_back(0);
}

// Rebuilds the whole atlas: each slot gets the faces of its family in order, the first as the base
// font and the rest merged into it, then the toolkit's default font merged last.
void build_ui_atlas(TextSystem& s) {
  if (ImGui::GetCurrentContext() == nullptr) return;
  const auto t0 = std::chrono::steady_clock::now();
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  build_ranges(s);
  ImFont* fallback = nullptr;
  for (UiFontSlot& slot : s.ui_fonts) {
    const auto& fam = s.families[std::size_t(slot.family)];
    ImFont* font = nullptr;
    for (int fi : fam) {
      const Face& f = s.faces[std::size_t(fi)];
      ImFontConfig cfg;
      // This toolkit version copies font data it does not own (19 MB per
      // size for the CJK collection). Hand the shared bytes over as owned,
      // then take ownership back so that Clear() never frees them.
      cfg.FontDataOwnedByAtlas = true;
      cfg.FontNo = f.face_index;
      cfg.OversampleH = 1;
      cfg.OversampleV = 1;
      cfg.PixelSnapH = true;
      // Only the first face of a slot makes a new font; later faces fill in the characters it
      // lacks.
      cfg.MergeMode = font != nullptr;
      ImFont* added = io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(f.bytes->data()), int(f.bytes->size()),
                                                     slot.size, &cfg, s.ranges.data());
      io.Fonts->ConfigData.back().FontDataOwnedByAtlas = false;
      if (!font) font = added;
    }
    // The toolkit's own font last, for whatever the files lack.
    ImFontConfig def;
    def.SizePixels = slot.size;
    def.MergeMode = font != nullptr;
    ImFont* added = io.Fonts->AddFontDefault(&def);
    if (!font) font = added;
    slot.font = font;
    // The first slot's font becomes the toolkit's default.
    if (!fallback) fallback = font;
  }
  io.Fonts->Build();
  io.FontDefault = fallback;
  ++s.ui_builds;
  s.ui_dirty = false;
  s.last_build_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // Without this the runner would keep drawing from the previous atlas texture.
  if (s.ui_upload) gui::upload_default_font_atlas();
}

// Asks fontconfig for its best match to the pattern; when must_have_lang is given the match counts
// only if its languages include that one exactly. Returns the file path and sets index to the face
// within it (0 when unstated), or returns an empty path.
std::string fontconfig_match(const char* pattern, const char* must_have_lang, int& index) {
  std::string path;
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!pat) return path;
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  if (FcPattern* m = FcFontMatch(nullptr, pat, &result)) {
    FcChar8* file = nullptr;
    FcLangSet* langs = nullptr;
    bool lang_ok = must_have_lang == nullptr ||
                   (FcPatternGetLangSet(m, FC_LANG, 0, &langs) == FcResultMatch &&
                    FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(must_have_lang)) == FcLangEqual);
    if (lang_ok && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
      path = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(m, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    }
    FcPatternDestroy(m);
  }
  FcPatternDestroy(pat);
  return path;
}

bool any_exists(const FontCandidates& c, const std::vector<FontCandidate>& list) {
  std::error_code ec;
  for (const auto& f : list)
    if (std::filesystem::exists(c.folder / f.file, ec)) return true;
  return false;
}

}  // namespace

FontDefinitions platform_font_definitions() {
  FontCandidates c = debian_font_candidates();
  // Fontconfig is asked only when the usual files are missing: its first
  // call reads its caches, which would slow every start down.
  if (!any_exists(c, c.cjk)) {
    int index = 0;
    // Both patterns are asked, so up to two matches may be added, in this order.
    for (const char* p : {"Noto Sans CJK TC", "sans-serif:lang=zh-tw"}) {
      std::string path = fontconfig_match(p, "zh-tw", index);
      if (!path.empty()) c.cjk.push_back({path, index});
    }
  }
  if (!any_exists(c, c.latin_thin)) {
    int index = 0;
    std::string path = fontconfig_match("sans-serif:weight=light", nullptr, index);
    if (!path.empty()) c.latin_thin.push_back({path, index});
  }
  return set_up_font_definitions(c);
}

// Faces whose bytes are absent, whose index is not in the file, or that stb_truetype cannot read
// are skipped, and family entries naming them are dropped.
void install_fonts(gui::CreationContext& ctx, FontDefinitions defs) {
  TextSystem& s = sys();
  s = TextSystem{};
  s.defs = std::move(defs);
  s.have_gl = ctx.gl_context != nullptr;
  std::map<std::string, int, std::less<>> index_of;
  for (const auto& [key, data] : s.defs.font_data) {
    if (!data.bytes) continue;
    Face f;
    f.key = key;
    f.bytes = data.bytes;
    f.face_index = data.face_index;
    const int offset = stbtt_GetFontOffsetForIndex(f.bytes->data(), data.face_index);
    if (offset < 0 || !stbtt_InitFont(&f.info, f.bytes->data(), offset)) continue;
    stbtt_GetFontVMetrics(&f.info, &f.ascent, &f.descent, &f.line_gap);
    if (f.ascent - f.descent <= 0) continue;
    index_of[key] = int(s.faces.size());
    s.faces.push_back(std::move(f));
  }
  // Must follow the numeric values of Family, since families is indexed by them.
  const std::string_view names[4] = {FAMILY_PROPORTIONAL, FAMILY_MONOSPACE, FAMILY_THIN, FAMILY_STRONG};
  for (int fam = 0; fam < 4; ++fam) {
    if (const auto* list = s.defs.family(names[fam]))
      for (const std::string& key : *list)
        if (auto it = index_of.find(key); it != index_of.end()) s.families[std::size_t(fam)].push_back(it->second);
  }
  // Widget characters: Latin, punctuation, arrows, shapes, CJK punctuation,
  // full-width forms and every character of the program's own texts.
  add_ui_range(s, 0x20, 0x7E);
  add_ui_range(s, 0xA0, 0xFF);
  add_ui_range(s, 0x2010, 0x203B);
  add_ui_range(s, 0x2190, 0x21FF);
  add_ui_range(s, 0x25A0, 0x25FF);
  add_ui_range(s, 0x3000, 0x303F);
  add_ui_range(s, 0xFF01, 0xFF5E);
  add_ui_range(s, 0xFFE0, 0xFFE6);
  add_ui_chars(s, EMBED_ui_glyphs_txt);
  // One size to start with (each costs ~45 ms); others are added when the
  // widgets first ask for them.
  s.ui_fonts = {{Family::Proportional, DEFAULT_UI_FONT_SIZE}};
  build_ui_atlas(s);
  // The runner makes the atlas texture on its first frame; later builds
  // replace it.
  s.ui_upload = ctx.runner != nullptr;
  if (ctx.runner) {
    // Runs before each frame, when no layout of the coming frame has been made yet.
    ctx.runner->add_pre_frame_hook([] {
      rebuild_ui_atlas_if_needed();
      trim_glyph_cache_if_needed();
    });
  }
}

void rebuild_ui_atlas_if_needed() {
  TextSystem& s = sys();
  if (s.ui_dirty) build_ui_atlas(s);
}

// Drops every cached glyph and every page but the first, which is emptied and reused; layouts made
// before this hold stale textures and coordinates, as glyph_cache_generation shows.
void trim_glyph_cache_if_needed() {
  TextSystem& s = sys();
  if (!s.trim_wanted) return;
  s.trim_wanted = false;
  ++s.generation;
  s.glyphs.clear();
  for (std::size_t i = 1; i < s.pages.size(); ++i) glDeleteTextures(1, &s.pages[i].texture);
  if (!s.pages.empty()) {
    s.pages.resize(1);
    s.pages[0].shelves.clear();
    s.pages[0].next_y = 0;
  }
}

// Works in device pixels and divides by pixels_per_point at the end: size 14 at scale 2 lays out
// at 28 px. Line breaks are skipped, so the result is one line; a non-positive or non-finite size
// gives an empty layout.
TextLayout layout_text(Font font, std::string_view utf8, float letter_spacing) {
  TextSystem& s = sys();
  TextLayout out;
  out.font = font;
  if (!(font.size > 0.0f) || !std::isfinite(font.size)) return out;
  const auto& family = s.families[std::size_t(font.family)];
  // No face loaded for the family: the toolkit's own font measures and later draws the text.
  if (family.empty()) {
    out.toolkit_font = true;
    out.text = std::string(utf8);
    if (ImGui::GetCurrentContext() != nullptr) out.size = gui::Painter::text_size(nullptr, font.size, utf8);
    return out;
  }
  const float ppp = pixels_per_point();
  const float px = font.size * ppp;
  const Face& primary = s.faces[std::size_t(family.front())];
  // The primary face's rounded ascent sets the baseline for every face, so fallback faces share
  // one line.
  const float baseline = std::round(float(primary.ascent) * stbtt_ScaleForPixelHeight(&primary.info, px));
  float x = 0.0f;
  int prev_face = -1, prev_glyph = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = utf8::next_codepoint(utf8, i);
    if (cp == '\n' || cp == '\r') continue;
    int glyph = 0;
    const int fi = face_for(s, family, cp, glyph);
    const Face& f = s.faces[std::size_t(fi)];
    const float scale = stbtt_ScaleForPixelHeight(&f.info, px);
    // Letter spacing goes between glyphs, not before the first; kerning only applies between two
    // glyphs of the same face.
    if (prev_face >= 0) {
      x += letter_spacing * ppp;
      if (prev_face == fi) x += float(stbtt_GetGlyphKernAdvance(&f.info, prev_glyph, glyph)) * scale;
    }
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&f.info, glyph, &advance, &lsb);
    const CachedGlyph& g = cached_glyph(s, fi, glyph, px);
    if (g.page >= 0) {
      const float k = px / g.raster_px;  // 1 unless beyond the largest raster size
      // The pen is rounded to a whole pixel so bitmaps land on texel boundaries.
      const float gx = std::round(x) + float(g.x0) * k;
      const float gy = baseline + float(g.y0) * k;
      PlacedGlyph pg;
      pg.texture = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(s.pages[std::size_t(g.page)].texture));
      pg.quad = {{gx / ppp, gy / ppp}, {(gx + float(g.w) * k) / ppp, (gy + float(g.h) * k) / ppp}};
      pg.uv0 = {g.u0, g.v0};
      pg.uv1 = {g.u1, g.v1};
      out.glyphs.push_back(pg);
    }
    x += float(advance) * scale;
    prev_face = fi;
    prev_glyph = glyph;
  }
  // The height is the font size, not the faces' line height.
  out.size = {x / ppp, font.size};
  return out;
}

gui::Vec2 measure_text(Font font, std::string_view utf8, float letter_spacing) {
  return layout_text(font, utf8, letter_spacing).size;
}

namespace {

// Groups consecutive glyphs on the same texture into one mesh, starting a new one at a texture
// change or at 60000 vertices (15000 glyphs). Each glyph is four corners and two triangles, 0-1-2
// and 0-2-3.
void emit(gui::Painter& painter, const TextLayout& layout, gui::Rgba color, auto&& transform) {
  std::vector<gui::MeshVertex> v;
  std::vector<std::uint32_t> idx;
  std::size_t i = 0;
  while (i < layout.glyphs.size()) {
    const ImTextureID tex = layout.glyphs[i].texture;
    v.clear();
    idx.clear();
    for (; i < layout.glyphs.size() && layout.glyphs[i].texture == tex && v.size() < 60000; ++i) {
      const PlacedGlyph& g = layout.glyphs[i];
      const auto base = std::uint32_t(v.size());
      v.push_back({transform(g.quad.min), g.uv0, color});
      v.push_back({transform({g.quad.max.x, g.quad.min.y}), {g.uv1.x, g.uv0.y}, color});
      v.push_back({transform(g.quad.max), g.uv1, color});
      v.push_back({transform({g.quad.min.x, g.quad.max.y}), {g.uv0.x, g.uv1.y}, color});
      for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
    }
    painter.mesh(v, idx, tex);
  }
}

}  // namespace

void draw_layout(gui::Painter& painter, const TextLayout& layout, gui::Vec2 top_left, gui::Rgba color) {
  if (color == gui::TRANSPARENT) return;
  if (layout.toolkit_font) {
    painter.text(nullptr, layout.font.size, top_left, color, layout.text);
    return;
  }
  // Whole pixels keep the bitmaps unfiltered, hence sharp.
  const float ppp = pixels_per_point();
  // At scale 2, x = 10.3 becomes round(20.6) / 2 = 10.5.
  const gui::Vec2 o{std::round(top_left.x * ppp) / ppp, std::round(top_left.y * ppp) / ppp};
  emit(painter, layout, color, [o](gui::Vec2 p) { return gui::Vec2{o.x + p.x, o.y + p.y}; });
}

// Turns the layout about its own centre; the result is not snapped to pixels. Toolkit-font layouts
// cannot be turned and are drawn level.
void draw_layout_rotated(gui::Painter& painter, const TextLayout& layout, gui::Vec2 center, float angle,
                         gui::Rgba color) {
  if (color == gui::TRANSPARENT) return;
  if (layout.toolkit_font || angle == 0.0f) {
    draw_layout(painter, layout, {center.x - layout.size.x * 0.5f, center.y - layout.size.y * 0.5f}, color);
    return;
  }
  const float c = std::cos(angle), s = std::sin(angle);
  const gui::Vec2 half{layout.size.x * 0.5f, layout.size.y * 0.5f};
  emit(painter, layout, color, [&](gui::Vec2 p) {
    const float x = p.x - half.x, y = p.y - half.y;
    return gui::Vec2{center.x + x * c - y * s, center.y + x * s + y * c};
  });
}

void draw_text(gui::Painter& painter, Font font, gui::Vec2 top_left, gui::Rgba color, std::string_view utf8,
               float letter_spacing) {
  draw_layout(painter, layout_text(font, utf8, letter_spacing), top_left, color);
}

void draw_text_centered(gui::Painter& painter, Font font, gui::Vec2 center, gui::Rgba color, std::string_view utf8,
                        float letter_spacing) {
  const TextLayout l = layout_text(font, utf8, letter_spacing);
  draw_layout(painter, l, {center.x - l.size.x * 0.5f, center.y - l.size.y * 0.5f}, color);
}

// A size within 0.01 of a built slot of the family returns that slot. A new size is queued for the
// next rebuild, and until then the nearest built size of the same family stands in: asking 18 with
// only 14 built queues 18 and returns the 14 font.
ImFont* ui_font(float size, Family family) {
  TextSystem& s = sys();
  // Non-positive or non-finite sizes become 14; the rest are kept within 4 to 256.
  if (!(size > 0.0f) || !std::isfinite(size)) size = 14.0f;
  size = std::clamp(size, 4.0f, 256.0f);
  ImFont* nearest = nullptr;
  float best = 1e30f;
  bool known = false;
  for (const UiFontSlot& slot : s.ui_fonts) {
    if (slot.family != family) continue;
    if (std::fabs(slot.size - size) < 0.01f) {
      known = true;
      if (slot.font) return slot.font;
    }
    if (slot.font && std::fabs(slot.size - size) < best) {
      best = std::fabs(slot.size - size);
      nearest = slot.font;
    }
  }
  if (!known) {
    s.ui_fonts.push_back({family, size, nullptr});
    s.ui_dirty = true;
  }
  if (nearest) return nearest;
  return ImGui::GetCurrentContext() ? ImGui::GetIO().FontDefault : nullptr;
}

void need_ui_glyphs(std::string_view utf8) { add_ui_chars(sys(), utf8); }

// Null when no strong face is loaded or its size is not built yet; the caller then fakes the
// weight.
ImFont* strong_ui_font(float size) {
  TextSystem& s = sys();
  if (s.families[std::size_t(Family::Strong)].empty()) return nullptr;
  ImFont* font = ui_font(size, Family::Strong);
  // Until a strong size is built ui_font answers with the regular default.
  for (const UiFontSlot& slot : s.ui_fonts)
    if (slot.family == Family::Strong && slot.font == font) return font;
  return nullptr;
}

ImVec2 strong_text_size(float size, std::string_view utf8) {
  const char* b = utf8.data();
  const char* e = b + utf8.size();
  if (ImFont* strong = strong_ui_font(size)) return strong->CalcTextSizeA(size, FLT_MAX, 0.0f, b, e);
  ImFont* regular = ui_font(size);
  if (regular == nullptr) return ImVec2(0.0f, 0.0f);
  ImVec2 s = regular->CalcTextSizeA(size, FLT_MAX, 0.0f, b, e);
  // Room for the faux-bold copy drawn one pixel to the right.
  s.x += 1.0f;
  return s;
}

void add_strong_text(ImDrawList* dl, float size, ImVec2 pos, ImU32 color, std::string_view utf8) {
  const char* b = utf8.data();
  const char* e = b + utf8.size();
  if (ImFont* strong = strong_ui_font(size)) {
    dl->AddText(strong, size, pos, color, b, e);
    return;
  }
  // No heavier face: a faux-bold look from the regular one.
  ImFont* regular = ui_font(size);
  dl->AddText(regular, size, pos, color, b, e);
  add_faux_bold_stroke(dl, regular, size, pos, color, utf8);
}

// Draws only the second copy, one pixel to the right; the caller draws the first.
void add_faux_bold_stroke(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 color, std::string_view utf8) {
  dl->AddText(font, size, ImVec2(pos.x + 1.0f, pos.y), color, utf8.data(), utf8.data() + utf8.size());
}

// Returns its argument so it can wrap a string where it is used, after queuing its characters for
// the widget atlas.
const char* ui_text(const char* utf8) {
  if (utf8) add_ui_chars(sys(), utf8);
  return utf8;
}

unsigned glyph_cache_generation() { return sys().generation; }

FontStats font_stats() {
  const TextSystem& s = sys();
  FontStats st;
  st.faces = int(s.faces.size());
  st.ui_atlas_builds = s.ui_builds;
  st.ui_glyphs = int(s.ui_chars.count());
  st.cache_pages = int(s.pages.size());
  st.cached_glyphs = 0;
  for (const auto& [k, g] : s.glyphs)
    if (g.page >= 0) ++st.cached_glyphs;
  st.rasterised = s.rasterised;
  st.last_atlas_build_ms = s.last_build_ms;
  return st;
}

// Rasterises the glyph if needed; the height is that of the bitmap at its raster size, 0 when
// nothing was placed.
int cached_glyph_pixel_height(Font font, char32_t codepoint) {
  TextSystem& s = sys();
  const auto& family = s.families[std::size_t(font.family)];
  if (family.empty()) return 0;
  int glyph = 0;
  const int fi = face_for(s, family, codepoint, glyph);
  const CachedGlyph& g = cached_glyph(s, fi, glyph, font.size * pixels_per_point());
  return g.page >= 0 ? g.h : 0;
}

// True when any face of the family has the character, not only the first.
bool has_glyph(Family family, char32_t codepoint) {
  const TextSystem& s = sys();
  for (int fi : s.families[std::size_t(family)])
    if (stbtt_FindGlyphIndex(&s.faces[std::size_t(fi)].info, int(codepoint)) != 0) return true;
  return false;
}

}  // namespace miravel::fonts
