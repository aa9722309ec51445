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

// Links followed before giving up, as the kernel does for a path (ELOOP).
constexpr int MAX_LINK_HOPS = 40;

std::optional<fs::path> read_link(const fs::path& link) {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return fs::path(buf);
    }
    if (buf.size() >= (1u << 20)) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

// The user may write the file. Root may write anything, so for root a file
// without any write bit counts as one the user made read-only.
bool user_may_write(const fs::path& file, const struct stat& st) {
  if (::geteuid() == 0 && (st.st_mode & 0222) == 0) return false;
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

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

std::optional<ReplaceTarget> replace_target(const fs::path& path) {
  fs::path at = path;
  for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) return std::nullopt;
      // Nothing there yet: written as a new file, provided its folder exists.
      struct stat parent {};
      const fs::path folder = at.parent_path();
      if (::stat(folder.empty() ? "." : folder.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode))
        return std::nullopt;
      return ReplaceTarget{at, false, 0, 0, 0};
    }
    if (S_ISLNK(st.st_mode)) {
      auto next = read_link(at);
      if (!next || next->empty()) return std::nullopt;
      at = next->is_absolute() ? *next : at.parent_path() / *next;
      continue;
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    if (!user_may_write(at, st)) return std::nullopt;
    return ReplaceTarget{at, true, static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(st.st_uid),
                         static_cast<unsigned>(st.st_gid)};
  }
  return std::nullopt;  // a loop, or a chain too long to follow
}

namespace {

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);  // best effort: the rename itself has happened
    ::close(fd);
  }
}

}  // namespace

int open_regular_file(const fs::path& path, int& error) {
  // Look before opening: opening a FIFO waits for a writer, and opening a
  // device can do things of its own.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
    return -1;
  }
  // Non-blocking in case the name was swapped for a FIFO meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FileRead read_whole_file(const fs::path& path) {
  FileRead out;
  int error = 0;
  const int fd = open_regular_file(path, error);
  if (fd < 0) {
    out.status = (error == ENOENT || error == ENOTDIR) ? FileRead::Status::Missing : FileRead::Status::Unreadable;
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
  const auto where = replace_target(path);
  if (!where) return false;
  const fs::path& target = where->path;
  const fs::path folder = target.parent_path();

  // A new file gets what the umask leaves of 0666, as any new file does; a
  // replaced one keeps its permissions (set below, after a private start).
  const mode_t create_mode = where->exists ? 0600 : 0666;

  static std::atomic<unsigned> counter{0};
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string name(".");
    name.append(target.filename().string()).append(".tmp").append(std::to_string(::getpid()));
    name.append("-").append(std::to_string(counter.fetch_add(1)));
    temp = folder / name;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = write_all(fd, bytes);
  // The owner first: a change of owner may clear mode bits. Only root may
  // give a file away; anyone else keeps the file as their own.
  if (ok && where->exists &&
      ::fchown(fd, static_cast<uid_t>(where->uid), static_cast<gid_t>(where->gid)) != 0 && errno != EPERM)
    ok = false;
  if (ok && where->exists && ::fchmod(fd, static_cast<mode_t>(where->mode)) != 0) ok = false;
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
  // Only what a save may replace needs a copy (never a device or FIFO).
  const auto where = replace_target(path);
  if (!where || !where->exists) return std::nullopt;
  const fs::path& target = where->path;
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
