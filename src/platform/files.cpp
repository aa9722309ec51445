#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace miravel {
namespace fs = std::filesystem;

namespace {

bool write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The file a save really replaces: the target of a symbolic link, so a
// linked settings file stays linked.
fs::path resolve_target(const fs::path& path) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    fs::path target = fs::weakly_canonical(path, ec);
    if (!ec && !target.empty()) return target;
  }
  return path;
}

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);  // best effort: the rename itself has happened
    ::close(fd);
  }
}

}  // namespace

FileRead read_whole_file(const fs::path& path) {
  FileRead out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.status = (errno == ENOENT || errno == ENOTDIR) ? FileRead::Status::Missing
                                                       : FileRead::Status::Unreadable;
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    out.status = FileRead::Status::Unreadable;
    return out;
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      out.status = FileRead::Status::Unreadable;
      return out;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  out.status = FileRead::Status::Ok;
  out.bytes = std::move(bytes);
  return out;
}

bool replace_file_atomically(const fs::path& path, std::string_view bytes) {
  const fs::path target = resolve_target(path);
  const fs::path folder = target.parent_path();

  // Keep the permissions of the file being replaced.
  mode_t mode = 0666;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return false;
    mode = st.st_mode & 07777;
  }

  static std::atomic<unsigned> counter{0};
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string name(".");
    name.append(target.filename().string()).append(".tmp").append(std::to_string(::getpid()));
    name.append("-").append(std::to_string(counter.fetch_add(1)));
    temp = folder / name;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = write_all(fd, bytes);
  if (ok) ::fchmod(fd, mode);  // the umask may have narrowed it
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  sync_folder(folder);
  return true;
}

std::optional<fs::path> keep_backup_copy(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  const fs::path target = resolve_target(path);
  const fs::path folder = target.parent_path();
  const std::string base = target.filename().string() + ".bak";

  FileRead read;  // read lazily, only when a hard link is impossible
  bool read_tried = false;
  for (int n = 1; n < 10000; ++n) {
    fs::path copy = folder / (base + std::to_string(n));
    // A hard link keeps the bytes without reading them (even a file we may
    // not read) and fails when the name is taken.
    if (::link(target.c_str(), copy.c_str()) == 0) return copy;
    if (errno == EEXIST) continue;
    if (!read_tried) {
      read = read_whole_file(target);
      read_tried = true;
    }
    if (read.status != FileRead::Status::Ok) return std::nullopt;
    int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    bool ok = write_all(fd, read.bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
      ::unlink(copy.c_str());
      return std::nullopt;
    }
    return copy;
  }
  return std::nullopt;
}

}  // namespace miravel
