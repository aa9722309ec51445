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
  // An empty document without a path.
  IniDoc();
  // A document of these lines, without a path (for documents made in code).
  static IniDoc from_lines(std::vector<std::string> lines);
  // A copy has the same lines and the same revision. The document moved from
  // is left empty, without a path, under a revision of its own.
  IniDoc(const IniDoc&) = default;
  IniDoc& operator=(const IniDoc&) = default;
  IniDoc(IniDoc&& other) noexcept;
  IniDoc& operator=(IniDoc&& other) noexcept;
  ~IniDoc() = default;

  std::optional<std::filesystem::path> path;
  // The file existed but its bytes could not be used (unreadable or not
  // UTF-8); its bytes are kept in a copy before a save replaces it. Cleared
  // by the first save that does replace it: a failed one keeps no copy.
  bool keep_unread_copy = false;

  // The lines, read-only: they change only through the methods below.
  const std::vector<std::string>& lines() const { return lines_; }

  // 設定.ini beside the running executable.
  static IniDoc load();
  // The document of the file at `file`.
  static IniDoc load_from(const std::filesystem::path& file);
  // Lines of a file's text (byte-order marks stripped, split at LF).
  static std::vector<std::string> split_lines(std::string_view text);

  std::optional<std::size_t> find_key(std::string_view section, std::string_view key) const;
  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  // Writes key=value into the section. Refuses (returns false, changes
  // nothing) what would not read back as written: a section, key or value
  // that is not UTF-8 (the next load could not read the file at all) or
  // holds an LF, or a value that ends with a CR. A CR elsewhere is kept.
  bool set(std::string_view section, std::string_view key, std::string_view value);
  // Whether set takes these: what is refused here is never written.
  static bool accepts(std::string_view section, std::string_view key, std::string_view value);
  void remove_section(std::string_view name);
  // Writes the document; true when the file was written. The document is
  // then what a load of the file gives.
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
  // save, remember_state), never with a read. One counter serves all
  // documents and every document gets its own at construction, so the same
  // revision means the same lines, also across copies and moves: what is
  // worked out from the lines can be kept until it moves on.
  std::uint64_t revision() const { return revision_; }

 private:
  struct Sections;
  struct Region;
  // Where each section stands, worked out at the first lookup after a
  // change the edit could not follow itself.
  const Sections& sections() const;
  // The index, when it answers for the lines as they stand, made this
  // document's own so an edit can bring it along; nothing otherwise.
  Sections* index_to_edit();
  // A fresh revision after an edit; `kept`, the index the edit brought
  // along, goes on answering under it.
  void lines_changed(Sections* kept = nullptr);
  // The lines of the head (section "") or of the first section named
  // `section`; nothing when there is no such section.
  std::optional<Region> find_region(std::string_view section) const;
  // Drops the first `count` remembered-state sections in file order.
  void remove_oldest_states(std::size_t count);

  std::vector<std::string> lines_;
  std::uint64_t revision_;
  // Shared by copies; an edit that brings it along copies it first when
  // another document holds it too. Reads build it, so a document is read on
  // one thread at a time.
  mutable std::shared_ptr<Sections> sections_;
};

}  // namespace miravel
