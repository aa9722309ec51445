#pragma once
// The file the user is choosing: which field asked, the dialog's helper
// process while it is open, and the message a refused or failed choice
// leaves after that field's button. The dialog never holds up the frame:
// its result is taken in the first frame after it arrives.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_chooser.h"

namespace miravel {

enum class FileChoiceField : std::uint8_t { exit_picture, music_file, effect_file };

// The picture dialog for the exit picture, the sound dialog for the others.
FileChooserKind chooser_kind_for(FileChoiceField field);

// A chosen path with a line break cannot be kept in the settings file.
inline constexpr std::string_view CHOSEN_NAME_HAS_LINE_BREAK = "檔名有換行，不能用";
// The dialog could not be shown, or its helper ended without an answer.
inline constexpr std::string_view CHOOSER_DID_NOT_OPEN = "選檔畫面打不開";

// Where a chosen path lands.
struct FileChoiceFields {
  std::string& exit_file;
  std::uint8_t& exit_on;  // set by a chosen exit picture
  std::string& music_file;
  std::string& effect_file;
};

class PendingFileChoice {
 public:
  // Opens the dialog for `field`, started by `command` (the program's own
  // helper unless given). False when a dialog is open already (nothing
  // changes) or when it could not start (the message shows).
  bool start(FileChoiceField field);
  bool start(FileChoiceField field, const std::vector<std::string>& command);

  // Once per frame: takes the dialog's answer when it has come. A chosen
  // path replaces the field; a cancel changes nothing; a path with CR or LF
  // and a failed dialog leave a message and change nothing.
  void poll(const FileChoiceFields& fields);

  // A dialog is open (the choose buttons wait, the panel stays shown).
  bool open() const { return process_.has_value(); }
  std::optional<FileChoiceField> asking() const;

  // The message after this field's button, until the next choice starts.
  std::optional<std::string_view> message(FileChoiceField field) const;

 private:
  std::optional<ChooserProcess> process_;
  FileChoiceField field_ = FileChoiceField::exit_picture;
  std::optional<FileChoiceField> message_field_;
  std::string_view message_;
};

// The short name shown next to a choose button: "（還沒選）" for an empty
// path, else the path's last component, cut to its first 25 characters and
// "…" when it has more than 26. A path without a file name gives "".
std::string chosen_file_label(std::string_view path);

}  // namespace miravel
