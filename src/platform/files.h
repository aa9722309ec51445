#pragma once
// Whole-file reads and crash-safe replacement of small text files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace miravel {

struct FileRead {
  enum class Status { Ok, Missing, Unreadable };
  Status status = Status::Missing;
  std::string bytes;  // whole content when Ok
};

// Reads a whole regular file. A path that does not exist is Missing; one
// that exists but cannot be read (a folder, no permission, I/O error) is
// Unreadable.
FileRead read_whole_file(const std::filesystem::path& path);

// Replaces the file's content with `bytes` as one step: the bytes go to a
// new file in the same folder, are flushed to disk and then renamed over the
// old file. On any failure the old file is left as it was and false comes
// back. A symbolic link is followed, so the file it names is replaced.
bool replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Keeps the current file's bytes beside it under a fresh name
// ("<name>.bak1", "<name>.bak2", ...), never overwriting an earlier copy.
// Returns the copy's path, or nothing when no copy could be made. A missing
// file or a folder yields nothing.
std::optional<std::filesystem::path> keep_backup_copy(const std::filesystem::path& path);

}  // namespace miravel
