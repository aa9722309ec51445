#pragma once
// The settings document: the lines of 設定.ini kept as they were read, so
// comments, order and keys nobody asks for survive a save.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace miravel {

inline constexpr std::string_view SETTINGS_FILE_NAME = "設定.ini";
// Lines starting with this (after leading white space) are dropped on save.
inline constexpr std::string_view RESERVED_LINE_PREFIX = "; 預留";

// True for the code points trimmed from lines, keys and values.
bool is_ini_space(char32_t c);
// `text` without leading / trailing white space (see is_ini_space).
std::string_view trim_ini(std::string_view text);
std::string_view trim_ini_start(std::string_view text);

// Section name of a header line, or nothing when the line is no header.
std::optional<std::string_view> header_name(std::string_view line);
// Key and value of a key line (views into `line`), or nothing.
std::optional<std::pair<std::string_view, std::string_view>> parse_ini_line(std::string_view line);

struct IniDoc {
  // Code that edits these itself (not through the methods below) calls
  // mark_lines_changed() afterwards, or lookups go by where the sections were.
  std::vector<std::string> lines;
  std::optional<std::filesystem::path> path;
  // The file existed but its bytes could not be used (unreadable or not
  // UTF-8); its bytes are kept in a copy before a save replaces it.
  bool keep_unread_copy = false;

  // 設定.ini beside the running executable.
  static IniDoc load();
  // The document of the file at `file`.
  static IniDoc load_from(const std::filesystem::path& file);
  // Lines of a file's text (byte-order marks stripped, split at LF).
  static std::vector<std::string> split_lines(std::string_view text);

  std::optional<std::size_t> find_key(std::string_view section, std::string_view key) const;
  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  // Writes key=value into the section. Refuses (returns false, changes
  // nothing) when the section, key or value holds an LF, or the value ends
  // with a CR: neither would read back as written. A CR elsewhere is kept.
  bool set(std::string_view section, std::string_view key, std::string_view value);
  void remove_section(std::string_view name);
  // Writes the document; true when the file was written.
  bool save();
  // The bytes save() writes.
  std::string serialized() const;

  // Remembered states (see settings/schema.h).
  std::vector<std::string> state_sections() const;
  // Adds a state unless the newest one holds the same values. False (and
  // the document unchanged) when a value could not be written into it.
  bool remember_state();
  // As remember_state, with the state's section named `name`.
  bool remember_state_named(std::string_view name);

  // Moves on with every change of the lines (load, set, remove_section,
  // save, remember_state, mark_lines_changed), never with a read. One
  // counter serves all documents, so the same revision means the same lines,
  // also across copies and assignments: what is worked out from the lines
  // can be kept until it moves on.
  std::uint64_t revision() const { return revision_; }
  void mark_lines_changed();

 private:
  struct Sections;
  struct Region;
  // Where each section stands, worked out at the first lookup of a revision.
  const Sections& sections() const;
  // The lines of the head (section "") or of the first section named
  // `section`; nothing when there is no such section.
  std::optional<Region> find_region(std::string_view section) const;

  std::uint64_t revision_ = 0;  // that of every document never changed
  // Shared by copies (it is never changed once built, only replaced). Reads
  // build it, so a document is read on one thread at a time.
  mutable std::shared_ptr<const Sections> sections_;
};

}  // namespace miravel
