#include "settings/ini_doc.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <system_error>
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
// (which ends its line) must not end with one. Bytes that are not UTF-8
// would make the whole file unreadable at the next load.
bool writable_text(std::string_view s) { return s.find('\n') == std::string_view::npos && utf8::valid(s); }

// A line that comes first in the file must not start with a byte-order
// mark: the load strips marks there, which would make another line of it
// (a header, say, where there was none). A blank line goes before it.
bool needs_blank_before(std::string_view first_line) { return first_line.starts_with(BOM); }

}  // namespace

bool is_ini_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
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
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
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
    doc.lines_ = split_lines(r.bytes);
  } else if (r.status == FileRead::Status::Ok || r.status == FileRead::Status::Unreadable) {
    // The content is not used; the file itself is kept aside before the
    // first save replaces it.
    doc.keep_unread_copy = true;
  }
  doc.lines_changed();
  return doc;
}

IniDoc IniDoc::from_lines(std::vector<std::string> lines) {
  IniDoc doc;
  doc.lines_ = std::move(lines);
  doc.lines_changed();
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

std::uint64_t fresh_revision() { return last_revision.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace

IniDoc::IniDoc() : revision_(fresh_revision()) {}

// A document moved from is left empty, with a revision of its own.
IniDoc::IniDoc(IniDoc&& other) noexcept : IniDoc() { *this = std::move(other); }

IniDoc& IniDoc::operator=(IniDoc&& other) noexcept {
  if (this == &other) return *this;
  path = std::move(other.path);
  keep_unread_copy = other.keep_unread_copy;
  lines_ = std::move(other.lines_);
  revision_ = other.revision_;
  sections_ = std::move(other.sections_);
  other.path.reset();
  other.keep_unread_copy = false;
  other.lines_.clear();
  other.sections_.reset();
  other.revision_ = fresh_revision();
  return *this;
}

// Lines [begin, end) of a region: the head (section "") or a section body.
struct IniDoc::Region {
  std::size_t header;  // index of the header line; npos for the head
  std::size_t begin;
  std::size_t end;
};

// One pass over the lines instead of one per lookup: a file of many
// remembered states before the ordinary sections would otherwise be read
// through for every key. An edit of a line that is no header moves the
// headers after it by one line; one that appends a section adds it at the
// end; the index follows both without a new pass (see set).
struct IniDoc::Sections {
  std::uint64_t revision = 0;
  std::vector<std::size_t> headers;  // every header line, in file order
  // The first header of each name, as its place in `headers`; later ones of
  // that name are inert.
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> first;

  // The headers at or after line `at` move by `by` lines (an insertion
  // there, or the removal of the line before them).
  void shift_from(std::size_t at, std::ptrdiff_t by) {
    for (auto it = std::lower_bound(headers.begin(), headers.end(), at); it != headers.end(); ++it)
      *it = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*it) + by);
  }
};

const IniDoc::Sections& IniDoc::sections() const {
  if (sections_ && sections_->revision == revision_) return *sections_;
  auto s = std::make_shared<Sections>();
  s->revision = revision_;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::optional<std::string_view> name = header_name(lines_[i]);
    if (!name) continue;
    s->first.try_emplace(std::string(*name), s->headers.size());
    s->headers.push_back(i);
  }
  sections_ = std::move(s);
  return *sections_;
}

IniDoc::Sections* IniDoc::index_to_edit() {
  if (!sections_ || sections_->revision != revision_) return nullptr;
  if (sections_.use_count() > 1) sections_ = std::make_shared<Sections>(*sections_);
  return sections_.get();
}

void IniDoc::lines_changed(Sections* kept) {
  revision_ = fresh_revision();
  if (kept) kept->revision = revision_;
}

std::optional<IniDoc::Region> IniDoc::find_region(std::string_view section) const {
  const Sections& s = sections();
  if (section.empty()) return Region{std::string_view::npos, 0, s.headers.empty() ? lines_.size() : s.headers[0]};
  const auto it = s.first.find(section);
  if (it == s.first.end()) return std::nullopt;
  const std::size_t k = it->second;
  const std::size_t header = s.headers[k];
  return Region{header, header + 1, k + 1 < s.headers.size() ? s.headers[k + 1] : lines_.size()};
}

std::optional<std::size_t> IniDoc::find_key(std::string_view section, std::string_view key) const {
  const std::optional<Region> region = find_region(section);
  if (!region) return std::nullopt;
  for (std::size_t i = region->begin; i < region->end; ++i) {
    auto kv = parse_ini_line(lines_[i]);
    if (kv && kv->first == key) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniDoc::get(std::string_view section, std::string_view key) const {
  auto at = find_key(section, key);
  if (!at) at = find_key("", key);
  if (!at) return std::nullopt;
  return std::string(parse_ini_line(lines_[*at])->second);
}

bool IniDoc::accepts(std::string_view section, std::string_view key, std::string_view value) {
  return writable_text(section) && writable_text(key) && writable_text(value) && !value.ends_with('\r');
}

bool IniDoc::set(std::string_view section, std::string_view key, std::string_view value) {
  if (!accepts(section, key, value)) return false;
  if (auto head = find_key("", key)) {
    // A head line is no header: the headers after it move up by one.
    Sections* index = index_to_edit();
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*head));
    if (index) index->shift_from(*head + 1, -1);
    lines_changed(index);  // the lookups below see the line gone
  }

  std::string line;
  line.reserve(key.size() + 1 + value.size());
  line.append(key).append("=").append(value);
  // A key line that is also a header ("[a=b]") splits its section: the
  // index is worked out again then.
  const bool header_too = header_name(line).has_value();

  if (auto at = find_key(section, key)) {
    Sections* index = header_too ? nullptr : index_to_edit();
    lines_[*at] = std::move(line);
    lines_changed(index);
    return true;
  }
  if (auto region = find_region(section)) {
    std::size_t insert_at = region->begin;  // right after the header, or the very start
    for (std::size_t i = region->end; i > region->begin; --i) {
      if (!is_blank(lines_[i - 1])) {
        insert_at = i;
        break;
      }
    }
    Sections* index = header_too ? nullptr : index_to_edit();
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at), std::move(line));
    if (index) index->shift_from(insert_at, +1);
    lines_changed(index);
    return true;
  }
  Sections* index = header_too ? nullptr : index_to_edit();
  if (!lines_.empty() && !is_blank(lines_.back())) lines_.emplace_back();
  std::string header;
  header.reserve(section.size() + 2);
  header.append("[").append(section).append("]");
  if (index) {
    // Last in the file: the first of its name unless the trimmed name is
    // taken already (a section asked for with spaces around its name).
    index->first.try_emplace(std::string(*header_name(header)), index->headers.size());
    index->headers.push_back(lines_.size());
  }
  lines_.push_back(std::move(header));
  lines_.push_back(std::move(line));
  lines_changed(index);
  return true;
}

void IniDoc::remove_section(std::string_view name) {
  if (name.empty()) return;
  auto region = find_region(name);
  if (!region) return;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(region->header),
               lines_.begin() + static_cast<std::ptrdiff_t>(region->end));
  lines_changed();  // a later section of that name may count now: found anew
}

namespace {
bool is_reserved(std::string_view line) { return trim_ini_start(line).starts_with(RESERVED_LINE_PREFIX); }
}  // namespace

std::string IniDoc::serialized() const {
  std::string out;
  bool first = true;
  for (const auto& l : lines_) {
    if (is_reserved(l)) continue;
    if (first && needs_blank_before(l)) out.append("\r\n");
    first = false;
    out.append(l).append("\r\n");
  }
  if (out.empty()) out = "\r\n";
  return out;
}

bool IniDoc::save() {
  if (!path) return false;
  // Decided before any copy is made: what must not be replaced (a device,
  // a FIFO, a link loop, a read-only file, another user's file in a sticky
  // folder) is left entirely alone.
  const auto where = replace_target(*path);
  if (!where) return false;
  // Content we could not read would be lost by the replacement: keep it.
  std::optional<std::filesystem::path> copy;
  if (keep_unread_copy && where->exists) {
    copy = keep_backup_copy(*path);
    if (!copy) return false;
  }
  if (!replace_file_atomically(*path, serialized())) {
    // The file is still there as it was: the copy is not needed, and a save
    // that fails leaves nothing behind (best effort). The next save copies
    // the file again.
    if (copy) {
      std::error_code ignored;
      std::filesystem::remove(*copy, ignored);
    }
    return false;
  }
  keep_unread_copy = false;  // kept now, or gone before the save
  // The document becomes what the file now holds (an empty one is a file
  // of one blank line).
  bool changed = std::erase_if(lines_, [](const std::string& l) { return is_reserved(l); }) > 0;
  if (lines_.empty() || needs_blank_before(lines_.front())) {
    lines_.insert(lines_.begin(), std::string());
    changed = true;
  }
  if (changed) lines_changed();
  return true;
}

}  // namespace miravel
