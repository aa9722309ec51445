// Font files and the font families the program draws with.
//
// The font definitions say which font files are registered under which key
// and in which order the families try them. The GUI side (platform/ui/fonts)
// turns them into the toolkit's atlas and the large-text glyph cache.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace miravel::fonts {

// The bytes of one font file, shared by every size built from it.
struct FontBytes {
  virtual ~FontBytes() = default;
  virtual const unsigned char* data() const = 0;
  virtual std::size_t size() const = 0;
};

struct FontData {
  std::shared_ptr<const FontBytes> bytes;  // null: the toolkit's own font
  int face_index = 0;                      // face inside a collection (.ttc)
  std::string path;
};

// Font key of the toolkit's built-in font.
inline constexpr std::string_view DEFAULT_FONT_KEY = "default";
inline constexpr std::string_view FAMILY_PROPORTIONAL = "proportional";
inline constexpr std::string_view FAMILY_MONOSPACE = "monospace";
inline constexpr std::string_view FAMILY_THIN = "thin";
// Emphasised text (tab names, headings): present only when a heavier CJK
// face could be read.
inline constexpr std::string_view FAMILY_STRONG = "strong";

struct FontDefinitions {
  std::map<std::string, FontData, std::less<>> font_data;
  // Family name -> font keys, tried in order for every character.
  std::map<std::string, std::vector<std::string>, std::less<>> families;

  const std::vector<std::string>* family(std::string_view name) const;
};

// The toolkit's default set: its own font in both standard families.
FontDefinitions default_font_definitions();

struct FontCandidate {
  std::string file;    // file name inside the folder, or an absolute path
  int face_index = 0;  // face of a font collection
};

// Reads the candidates in order and registers the first one that can be
// read (and looks like a font file) under `key`, replacing font data of the
// same key. False when none could be read; nothing is registered then.
bool load_first_font(const std::filesystem::path& folder, FontDefinitions& defs, std::string_view key,
                     std::span<const FontCandidate> candidates);

// Where the font files are looked for, per key.
struct FontCandidates {
  std::filesystem::path folder;
  std::vector<FontCandidate> cjk;
  std::vector<FontCandidate> latin_thin;
  std::vector<FontCandidate> cjk_thin;
  std::vector<FontCandidate> cjk_strong;
  std::vector<FontCandidate> latin_strong;
};

// The Windows fonts folder from the value of WINDIR (null when unset) and the
// Windows file names.
FontCandidates windows_font_candidates(const char* windir);

// Debian's font paths (Noto Sans CJK, Traditional Chinese face; DejaVu).
FontCandidates debian_font_candidates();

// Registers the CJK and thin fonts on top of the default set, and the
// strong family when a heavier CJK face can be read: `latin_strong` (when
// readable), `cjk_strong`, then the proportional family.
FontDefinitions set_up_font_definitions(const FontCandidates& candidates);

// Whether the bytes start like a TrueType/OpenType font or a collection that
// holds `face_index`.
bool looks_like_font(const unsigned char* data, std::size_t size, int face_index);

// Reads a whole file into shared font bytes (memory-mapped when possible, so
// only the tables and glyphs used are paged in). Null on any failure.
std::shared_ptr<const FontBytes> read_font_file(const std::filesystem::path& path);

}  // namespace miravel::fonts
