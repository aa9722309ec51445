#include "settings/ini_doc.h"

#include <atomic>
#include <functional>
#include <unordered_map>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace miravel {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";  // a byte-order mark

bool is_blank(std::string_view line) { return trim_ini(line).empty(); }

// An LF would split the line. A CR survives a save and a load anywhere but
// at the end of a line, where it would go with the line end, so a value
// (which ends its line) must not end with one.
bool refused_text(std::string_view s) { return s.find('\n') != std::string_view::npos; }
bool refused_value(std::string_view s) { return refused_text(s) || s.ends_with('\r'); }

}  // namespace

bool is_ini_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_ini_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c;
    std::size_t len = utf8::well_formed_at(text, i, c);
    if (len == 0 || !is_ini_space(c)) break;
    i += len;
  }
  return text.substr(i);
}

std::string_view trim_ini(std::string_view text) {
  text = trim_ini_start(text);
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the first byte of the last code point.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    char32_t c;
    std::size_t len = utf8::well_formed_at(text, start, c);
    if (len == 0 || start + len != end || !is_ini_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::optional<std::string_view> header_name(std::string_view line) {
  std::string_view t = trim_ini(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  return trim_ini(t.substr(1, t.size() - 2));
}

std::optional<std::pair<std::string_view, std::string_view>> parse_ini_line(std::string_view line) {
  std::string_view t = trim_ini(line);
  if (t.empty() || t.front() == ';' || t.front() == '#') return std::nullopt;
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::pair{trim_ini(t.substr(0, eq)), trim_ini(t.substr(eq + 1))};
}

std::vector<std::string> IniDoc::split_lines(std::string_view text) {
  while (text.starts_with(BOM)) text.remove_prefix(BOM.size());
  std::vector<std::string> out;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      out.emplace_back(text);
      break;
    }
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    text.remove_prefix(lf + 1);
  }
  return out;
}

IniDoc IniDoc::load_from(const std::filesystem::path& file) {
  IniDoc doc;
  doc.path = file;
  FileRead r = read_whole_file(file);
  if (r.status == FileRead::Status::Ok && utf8::valid(r.bytes)) {
    doc.lines = split_lines(r.bytes);
  } else if (r.status == FileRead::Status::Ok || r.status == FileRead::Status::Unreadable) {
    // The content is not used; the file itself is kept aside before the
    // first save replaces it.
    doc.keep_unread_copy = true;
  }
  doc.mark_lines_changed();
  return doc;
}

IniDoc IniDoc::load() {
  auto dir = executable_dir();
  if (!dir) return IniDoc{};
  return load_from(*dir / path_from_utf8(SETTINGS_FILE_NAME));
}

namespace {

// The last revision given to any document.
std::atomic<std::uint64_t> last_revision{0};

// Hashes a section name given as a view without making a string of it.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

}  // namespace

void IniDoc::mark_lines_changed() { revision_ = last_revision.fetch_add(1, std::memory_order_relaxed) + 1; }

// Lines [begin, end) of a region: the head (section "") or a section body.
struct IniDoc::Region {
  std::size_t header;  // index of the header line; npos for the head
  std::size_t begin;
  std::size_t end;
};

// One pass over the lines instead of one per lookup: a file of many
// remembered states before the ordinary sections would otherwise be read
// through for every key.
struct IniDoc::Sections {
  struct Body {
    std::size_t header;
    std::size_t end;  // the next header (of any name), or the line count
  };
  std::uint64_t revision = 0;
  std::size_t head_end = 0;  // the first header, or the line count
  // The first header of each name; later ones of that name are inert.
  std::unordered_map<std::string, Body, NameHash, std::equal_to<>> first;
};

const IniDoc::Sections& IniDoc::sections() const {
  if (sections_ && sections_->revision == revision_) return *sections_;
  auto s = std::make_shared<Sections>();
  s->revision = revision_;
  s->head_end = lines.size();
  Sections::Body* open = nullptr;  // the body still running, when it counts
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<std::string_view> name = header_name(lines[i]);
    if (!name) continue;
    if (s->head_end == lines.size()) s->head_end = i;
    if (open) open->end = i;
    const auto [it, fresh] = s->first.try_emplace(std::string(*name), Sections::Body{i, lines.size()});
    open = fresh ? &it->second : nullptr;
  }
  sections_ = std::move(s);
  return *sections_;
}

std::optional<IniDoc::Region> IniDoc::find_region(std::string_view section) const {
  const Sections& s = sections();
  if (section.empty()) return Region{std::string_view::npos, 0, s.head_end};
  const auto it = s.first.find(section);
  if (it == s.first.end()) return std::nullopt;
  return Region{it->second.header, it->second.header + 1, it->second.end};
}

std::optional<std::size_t> IniDoc::find_key(std::string_view section, std::string_view key) const {
  const std::optional<Region> region = find_region(section);
  if (!region) return std::nullopt;
  for (std::size_t i = region->begin; i < region->end; ++i) {
    auto kv = parse_ini_line(lines[i]);
    if (kv && kv->first == key) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniDoc::get(std::string_view section, std::string_view key) const {
  auto at = find_key(section, key);
  if (!at) at = find_key("", key);
  if (!at) return std::nullopt;
  return std::string(parse_ini_line(lines[*at])->second);
}

bool IniDoc::set(std::string_view section, std::string_view key, std::string_view value) {
  if (refused_text(section) || refused_text(key) || refused_value(value)) return false;
  if (auto head = find_key("", key)) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*head));
    mark_lines_changed();  // the lookups below see the line gone
  }

  std::string line;
  line.reserve(key.size() + 1 + value.size());
  line.append(key).append("=").append(value);

  if (auto at = find_key(section, key)) {
    lines[*at] = std::move(line);
    mark_lines_changed();
    return true;
  }
  if (auto region = find_region(section)) {
    std::size_t insert_at = region->begin;  // right after the header, or the very start
    for (std::size_t i = region->end; i > region->begin; --i) {
      if (!is_blank(lines[i - 1])) {
        insert_at = i;
        break;
      }
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), std::move(line));
    mark_lines_changed();
    return true;
  }
  if (!lines.empty() && !is_blank(lines.back())) lines.emplace_back();
  std::string header;
  header.reserve(section.size() + 2);
  header.append("[").append(section).append("]");
  lines.push_back(std::move(header));
  lines.push_back(std::move(line));
  mark_lines_changed();
  return true;
}

void IniDoc::remove_section(std::string_view name) {
  if (name.empty()) return;
  auto region = find_region(name);
  if (!region) return;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(region->header),
              lines.begin() + static_cast<std::ptrdiff_t>(region->end));
  mark_lines_changed();
}

namespace {
bool is_reserved(std::string_view line) {
  return trim_ini_start(line).starts_with(RESERVED_LINE_PREFIX);
}
}  // namespace

std::string IniDoc::serialized() const {
  std::string out;
  for (const auto& l : lines)
    if (!is_reserved(l)) out.append(l).append("\r\n");
  // A mark at the very start would be taken for a byte-order mark and
  // dropped on the next load, so it is not written.
  std::size_t skip = 0;
  while (std::string_view(out).substr(skip).starts_with(BOM)) skip += BOM.size();
  out.erase(0, skip);
  if (out.empty()) out = "\r\n";
  return out;
}

bool IniDoc::save() {
  if (!path) return false;
  // Decided before any copy is made: what must not be replaced (a device,
  // a FIFO, a link loop, a read-only file) is left entirely alone.
  const auto where = replace_target(*path);
  if (!where) return false;
  if (keep_unread_copy) {
    // Content we could not read would be lost by the replacement: keep it.
    if (where->exists && !keep_backup_copy(*path)) return false;
    keep_unread_copy = false;  // kept now, or gone meanwhile
  }
  if (!replace_file_atomically(*path, serialized())) return false;
  if (std::erase_if(lines, [](const std::string& l) { return is_reserved(l); }) > 0) mark_lines_changed();
  return true;
}

}  // namespace miravel
