/*
 * Reads font files into shared byte buffers, checks that they start like a single font or a
 * collection holding the wanted face, and builds the font definitions the GUI draws with.
 * set_up_font_definitions starts from the default set and, for each key, calls load_first_font,
 * which tries candidates in order through read_font_file and looks_like_font and registers the
 * first that passes. Families are ordered lists of keys: a loaded CJK font goes ahead of the
 * default font, the thin family puts its fonts ahead of the proportional list, and the strong
 * family exists only when a heavier CJK face loads.
 */
#include "platform/fonts.h"

#include "platform/utf8.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace miravel::fonts {

namespace {

// Owns a mapping made by read_font_file and unmaps exactly base_ and size_ when destroyed; it is
// held through a shared_ptr, so the range goes when the last holder of the bytes does.
class MappedBytes final : public FontBytes {
 public:
  MappedBytes(void* base, std::size_t size) : base_(base), size_(size) {}
  ~MappedBytes() override { ::munmap(base_, size_); }
  const unsigned char* data() const override { return static_cast<const unsigned char*>(base_); }
  std::size_t size() const override { return size_; }

 private:
  void* base_;
  std::size_t size_;
};

// Holds the bytes from the read() path used when mapping fails; the vector is never changed after
// construction, so data() stays valid while the object lives.
class OwnedBytes final : public FontBytes {
 public:
  explicit OwnedBytes(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  const unsigned char* data() const override { return bytes_.data(); }
  std::size_t size() const override { return bytes_.size(); }

 private:
  std::vector<unsigned char> bytes_;
};

// Big-endian read; four bytes must be readable at p. Bytes 74 74 63 66 give 0x74746366.
std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}
std::uint16_t be16(const unsigned char* p) { return std::uint16_t((p[0] << 8) | p[1]); }

bool is_sfnt_tag(std::uint32_t tag) {
  return tag == 0x00010000u || tag == 0x4F54544Fu /* OTTO */ || tag == 0x74727565u /* true */;
}

// A single font's table directory must lie inside the file.
bool sfnt_header_ok(const unsigned char* data, std::size_t size, std::size_t offset) {
  // The table directory header is 12 bytes with the table count at +4; testing offset > size first
  // keeps size - offset from wrapping.
  if (offset > size || size - offset < 12) return false;
  if (!is_sfnt_tag(be32(data + offset))) return false;
  const std::size_t tables = be16(data + offset + 4);
  if (tables == 0) return false;
  // Each table record takes 16 bytes; dividing the room left, not multiplying the count, cannot
  // overflow. With size 300 and offset 12, (300 - 12 - 12) / 16 = 17 records fit, so a count of 18
  // fails.
  return (size - offset - 12) / 16 >= tables;
}

}  // namespace

// The pointer refers into families and is null for an unknown name.
const std::vector<std::string>* FontDefinitions::family(std::string_view name) const {
  auto it = families.find(name);
  return it == families.end() ? nullptr : &it->second;
}

FontDefinitions default_font_definitions() {
  FontDefinitions defs;
  // A FontData with null bytes stands for the toolkit's built-in font.
  defs.font_data.emplace(std::string(DEFAULT_FONT_KEY), FontData{});
  defs.families.emplace(std::string(FAMILY_PROPORTIONAL), std::vector<std::string>{std::string(DEFAULT_FONT_KEY)});
  defs.families.emplace(std::string(FAMILY_MONOSPACE), std::vector<std::string>{std::string(DEFAULT_FONT_KEY)});
  return defs;
}

bool looks_like_font(const unsigned char* data, std::size_t size, int face_index) {
  if (data == nullptr || size < 12 || face_index < 0) return false;
  const std::uint32_t tag = be32(data);
  if (tag == 0x74746366u /* ttcf */) {
    const std::uint32_t count = be32(data + 8);
    // The face is checked against the collection's count before its offset entry is read: face 3
    // reads the offset at 12 + 4 * 3 = 24.
    if (static_cast<std::uint32_t>(face_index) >= count) return false;
    const std::size_t entry = 12 + 4 * static_cast<std::size_t>(face_index);
    if (entry + 4 > size) return false;
    // The offset taken from the file goes through sfnt_header_ok, so one past the end fails
    // instead of being read.
    return sfnt_header_ok(data, size, be32(data + entry));
  }
  // A single font has only face 0.
  return face_index == 0 && sfnt_header_ok(data, size, 0);
}

std::shared_ptr<const FontBytes> read_font_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  std::shared_ptr<const FontBytes> result;
  // Only non-empty regular files are read: a zero-length mmap fails.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    // Private and writable so that a consumer which touches the bytes gets
    // its own copy of that page instead of a fault.
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (base != MAP_FAILED) {
      result = std::make_shared<MappedBytes>(base, size);
    } else {
      std::vector<unsigned char> bytes(size);
      std::size_t done = 0;
      while (done < size) {
        const ssize_t got = ::read(fd, bytes.data() + done, size - done);
        // A zero read means the file is shorter than fstat said; done then stays below size and
        // nothing is returned.
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
      }
      if (done == size) result = std::make_shared<OwnedBytes>(std::move(bytes));
    }
  }
  ::close(fd);
  // A mapping stays usable after its descriptor is closed.
  return result;
}

bool load_first_font(const std::filesystem::path& folder, FontDefinitions& defs, std::string_view key,
                     std::span<const FontCandidate> candidates) {
  // An empty list returns false and leaves defs untouched.
  for (const FontCandidate& c : candidates) {
    // An absolute c.file replaces the folder when joined with operator/.
    const std::filesystem::path path = folder / c.file;
    auto bytes = read_font_file(path);
    // A file that is not a font would only fail later inside the atlas
    // builder; skip it like an unreadable one.
    if (!bytes || !looks_like_font(bytes->data(), bytes->size(), c.face_index)) continue;
    // Replaces any earlier font data under the same key.
    defs.font_data.insert_or_assign(std::string(key), FontData{std::move(bytes), c.face_index, path.string()});
    return true;
  }
  return false;
}

FontCandidates windows_font_candidates(const char* windir) {
  FontCandidates c;
  std::string root = "C:\\Windows";
  // A null windir or one that is not valid UTF-8 keeps the default root.
  if (windir != nullptr && utf8::valid(windir)) root = windir;
  c.folder = root + "\\Fonts";
  c.cjk = {{"msjh.ttc", 0}, {"mingliu.ttc", 0}, {"msyh.ttc", 0}};
  c.latin_thin = {{"segoeuil.ttf", 0}, {"segoeuisl.ttf", 0}, {"segoeui.ttf", 0}};
  c.cjk_thin = {{"msjhl.ttc", 0}};
  c.cjk_strong = {{"msjhbd.ttc", 0}};
  c.latin_strong = {{"segoeuib.ttf", 0}};
  return c;
}

FontCandidates debian_font_candidates() {
  FontCandidates c;
  c.folder = "/usr/share/fonts";
  // Face 3 of the Noto Sans CJK collections is the Traditional Chinese one.
  c.cjk = {{"opentype/noto/NotoSansCJK-Regular.ttc", 3}, {"opentype/noto/NotoSansCJKtc-Regular.otf", 0}};
  c.latin_thin = {{"truetype/noto/NotoSans-Light.ttf", 0},
                  {"truetype/dejavu/DejaVuSans-ExtraLight.ttf", 0},
                  {"truetype/dejavu/DejaVuSans.ttf", 0}};
  c.cjk_thin = {{"opentype/noto/NotoSansCJK-Light.ttc", 3}, {"opentype/noto/NotoSansCJK-DemiLight.ttc", 3}};
  c.cjk_strong = {{"opentype/noto/NotoSansCJK-Bold.ttc", 3}, {"opentype/noto/NotoSansCJK-Medium.ttc", 3}};
  c.latin_strong = {{"truetype/dejavu/DejaVuSans-Bold.ttf", 0}};
  return c;
}

FontDefinitions set_up_font_definitions(const FontCandidates& candidates) {
  FontDefinitions defs = default_font_definitions();
  // The CJK font goes first in both standard families, so each character is looked up in it before
  // the default font: proportional becomes [cjk, default].
  if (load_first_font(candidates.folder, defs, "cjk", candidates.cjk)) {
    auto& prop = defs.families[std::string(FAMILY_PROPORTIONAL)];
    prop.insert(prop.begin(), "cjk");
    auto& mono = defs.families[std::string(FAMILY_MONOSPACE)];
    mono.insert(mono.begin(), "cjk");
  }
  std::vector<std::string> thin;
  // Thin keys come first, then a copy of the proportional list: with every font loaded, thin is
  // [latin_thin, cjk_thin, cjk, default].
  if (load_first_font(candidates.folder, defs, "latin_thin", candidates.latin_thin)) thin.push_back("latin_thin");
  if (load_first_font(candidates.folder, defs, "cjk_thin", candidates.cjk_thin)) thin.push_back("cjk_thin");
  // This reference into the map stays valid through the later insert_or_assign calls, since
  // std::map insertion moves no existing element.
  const auto& prop = defs.families[std::string(FAMILY_PROPORTIONAL)];
  thin.insert(thin.end(), prop.begin(), prop.end());
  defs.families.insert_or_assign(std::string(FAMILY_THIN), std::move(thin));
  // Strong text is mostly Chinese: without a heavier CJK face there is no
  // strong family, and the GUI draws strong text in the regular face.
  if (load_first_font(candidates.folder, defs, "cjk_strong", candidates.cjk_strong)) {
    std::vector<std::string> strong;
    // latin_strong is tried only once cjk_strong has loaded and is left out when unreadable;
    // strong then starts with cjk_strong.
    if (load_first_font(candidates.folder, defs, "latin_strong", candidates.latin_strong))
      strong.push_back("latin_strong");
    strong.push_back("cjk_strong");
    strong.insert(strong.end(), prop.begin(), prop.end());
    defs.families.insert_or_assign(std::string(FAMILY_STRONG), std::move(strong));
  }
  return defs;
}

}  // namespace miravel::fonts
