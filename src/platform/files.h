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

// Reads a whole regular file. A path that does not exist (a dangling link
// included) is Missing; one that exists but cannot be read (a folder, a
// device or FIFO, a link loop, no permission, I/O error) is Unreadable. Never
// waits for a writer: a FIFO is not opened for reading.
// Opens `path` for reading only when it is a regular file, never blocking on
// a FIFO or opening a device: the path is looked at first, opened
// non-blocking, and the descriptor checked again (the name may have been
// swapped meanwhile), then set back to blocking reads. The descriptor, or -1
// with `error` set (errno's ENOENT or ENOTDIR for a missing file, EINVAL for
// anything but a regular file).
int open_regular_file(const std::filesystem::path& path, int& error);

// Writes all of `bytes` to `fd`, going on after interruptions. False on a
// write error.
bool write_all(int fd, std::string_view bytes);

// Reads `path` as open_regular_file does, but follows its symbolic links
// itself, as replace_target does: a link that must not be followed makes
// the file Unreadable, and a link put in place of the file after that walk
// is not followed either.
FileRead read_whole_file(const std::filesystem::path& path);

// The file a replacement of `path` writes: `path` itself, or where its
// symbolic links lead (a link whose target does not exist yet leads to that
// target, which a save creates). Links are followed one by one, in the
// folders on the way too, and under the kernel's rule for links in sticky
// world-writable folders (such as /tmp) whatever fs.protected_symlinks
// says: a link in such a folder is followed only when the user or the
// folder's owner made it. A name followed by a slash ("x/", "x/.", in a
// link's target too) must be a folder. Nothing when the replacement must
// not happen: a link loop, a link that cannot be resolved or must not be
// followed, a folder on the way that is missing, something that is not a
// regular file (folder, device, FIFO, socket), a path that ends in a slash,
// an existing file the user made read-only, or one in a sticky folder
// (such as /tmp) that the kernel would not let the user replace: there
// only the file's owner, the folder's owner or a process that may override
// owners (root) replaces a file.
struct ReplaceTarget {
  std::filesystem::path path;
  bool exists = false;
  unsigned mode = 0;  // permission bits of the existing file
  unsigned uid = 0;   // its owner and group
  unsigned gid = 0;
};
std::optional<ReplaceTarget> replace_target(const std::filesystem::path& path);

// Replaces the file's content with `bytes` as one step: the bytes go to a
// new file in the same folder, are flushed to disk and then renamed over the
// old file. On any failure the old file is left as it was and false comes
// back. A symbolic link is followed, so the file it names is replaced; see
// replace_target for what is never replaced. An existing file keeps its
// permissions, and its owner and group where we may give them (a run as
// root does not take the file from its user; a member of the file's group
// keeps that group); a new one gets the permissions the umask leaves. Where
// the file system cannot keep an owner, group or mode at all, the save goes
// on without it.
bool replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Keeps the current file's bytes beside it under a fresh name
// ("<name>.bak1", "<name>.bak2", ...), never overwriting an earlier copy.
// Returns the copy's path, or nothing when no copy could be made. Only a
// regular file (after links) is copied; anything else yields nothing.
std::optional<std::filesystem::path> keep_backup_copy(const std::filesystem::path& path);

}  // namespace miravel
