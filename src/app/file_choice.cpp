/*
 * Runs one file dialog at a time in a helper process, puts its answer into the settings fields,
 * and makes the short label shown beside each choose button. start launches the helper and clears
 * the old message. poll, called each frame, takes the helper's result once and drops the process,
 * then either writes the path or records a message for the field that asked. asking and message
 * read that state back.
 */
#include "app/file_choice.h"

namespace miravel {

FileChooserKind chooser_kind_for(FileChoiceField field) {
  return field == FileChoiceField::exit_picture ? FileChooserKind::picture : FileChooserKind::sound;
}

bool PendingFileChoice::start(FileChoiceField field) { return start(field, chooser_command(chooser_kind_for(field))); }

// An open dialog blocks a second start. field_ is set only once the helper has started, so a
// failed start sets the message but leaves the asking field as it was.
bool PendingFileChoice::start(FileChoiceField field, const std::vector<std::string>& command) {
  if (process_) return false;
  message_field_.reset();
  process_ = ChooserProcess::start(command);
  if (!process_) {
    message_field_ = field;
    message_ = CHOOSER_DID_NOT_OPEN;
    return false;
  }
  field_ = field;
  return true;
}

std::optional<FileChoiceField> PendingFileChoice::asking() const {
  if (!process_) return std::nullopt;
  return field_;
}

void PendingFileChoice::poll(const FileChoiceFields& fields) {
  if (!process_) return;
  const std::optional<ChooserResult> r = process_->poll();
  if (!r) return;
  // The process is dropped before the result is handled, so open() turns false here and a new
  // start can follow, even after a refused path.
  process_.reset();
  switch (r->status) {
    case ChooserResult::Status::cancelled: return;
    case ChooserResult::Status::failed:
      message_field_ = field_;
      message_ = CHOOSER_DID_NOT_OPEN;
      return;
    case ChooserResult::Status::chosen: break;
  }
  if (r->path.find_first_of("\r\n") != std::string::npos) {
    message_field_ = field_;
    message_ = CHOSEN_NAME_HAS_LINE_BREAK;
    return;
  }
  switch (field_) {
    case FileChoiceField::exit_picture:
      fields.exit_file = r->path;
      fields.exit_on = 1;
      break;
    case FileChoiceField::music_file: fields.music_file = r->path; break;
    case FileChoiceField::effect_file: fields.effect_file = r->path; break;
  }
}

std::optional<std::string_view> PendingFileChoice::message(FileChoiceField field) const {
  if (message_field_ != field) return std::nullopt;
  return message_;
}

namespace {

// The last component of a path: trailing "/" and "." components are not
// names; a last ".." or a bare root has none.
std::string_view last_component(std::string_view path) {
  // Each pass trims trailing slashes and drops one "." name, so "a/b/./" ends at "b", while "."
  // alone gives none and "/" gives an empty name.
  for (;;) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == ".") {
      path.remove_suffix(1);
      if (path.empty()) return {};
      continue;
    }
    if (name == "..") return {};
    return name;
  }
}

}  // namespace

std::string chosen_file_label(std::string_view path) {
  if (path.empty()) return "（還沒選）";
  // Display text: bytes that are not UTF-8 show as U+FFFD, so the cut below
  // always falls between characters.
  const std::string name = text_from_path_bytes(last_component(path));
  std::size_t chars = 0;
  std::size_t cut = 0;  // byte offset after the 25th character
  for (std::size_t i = 0; i < name.size(); ++i) {
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so chars counts characters, and cut
    // marks the first byte of the 26th. Example: 30 ASCII letters give cut 25, so 25 letters plus
    // "…"; exactly 26 letters come back whole.
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
    ++chars;
    if (chars == 26) cut = i;
  }
  if (chars <= 26) return name;
  return name.substr(0, cut) + "…";
}

}  // namespace miravel
