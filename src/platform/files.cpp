#include "platform/files.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <string>
#include <system_error>
#include <utility>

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

// The process may override the owner checks of files (CAP_FOWNER), as root
// normally may.
bool may_override_owners() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

// The kernel's rule for replacing or removing a name in a sticky folder
// (world-writable or not): only the file's owner, the folder's owner or a
// process that may override owners may. A rename over any other file there
// fails, however the file's own permission bits read.
bool may_replace_in(const fs::path& folder, const struct stat& file) {
  struct stat dir {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return false;
  if ((dir.st_mode & S_ISVTX) == 0) return true;
  const uid_t me = ::geteuid();
  return file.st_uid == me || dir.st_uid == me || may_override_owners();
}

// What a walk along a path found at its end.
struct Walk {
  int error = 0;        // errno of the walk; 0 when it got to the end
  fs::path path;        // where the links led (no link left in it)
  bool exists = false;  // something stands there (then `st` describes it)
  struct stat st {};
};

// The kernel's rule for links in sticky world-writable folders (as
// fs.protected_symlinks applies it), kept whatever that setting says: such
// a folder lets anyone plant a link, so only a link made by the user or by
// the folder's owner is followed.
bool may_follow(const struct stat& link, const fs::path& folder) {
  if (link.st_uid == ::geteuid()) return true;
  struct stat dir {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return false;
  if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return link.st_uid == dir.st_uid;
}

// Walks `path` one name at a time, following every link on the way (in the
// folders as well as at the end) as the kernel would, but under the rule
// above for each of them. Nothing at the last name is no error: the walk
// ends there with `exists` false, provided the folder is there. A name
// followed by a slash (a trailing one or "/." included, in a link's target
// too) must be a folder, as for the kernel: a file there is ENOTDIR, and
// nothing there is ENOENT, never a new file.
Walk walk_links(const fs::path& path) {
  Walk w;
  const fs::path names = path.relative_path();
  // A trailing slash comes as an empty name, "/." as "."; both stay in
  // `rest` until their turn, so the name before them is never the last.
  std::deque<fs::path> rest(names.begin(), names.end());
  fs::path at = path.has_root_directory() ? fs::path("/") : fs::path();
  int hops = 0;
  while (!rest.empty()) {
    const fs::path name = rest.front();
    rest.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // `at` holds no link, so its parent is the folder above it.
      if (at.empty() || at.filename() == "..") at /= name;
      else if (at != "/") at = at.parent_path();
      continue;
    }
    const fs::path next = at / name;
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      w.error = errno;
      if (w.error == ENOENT && rest.empty()) {
        w.error = 0;
        w.path = next;
      }
      return w;
    }
    if (S_ISLNK(st.st_mode)) {
      if (!may_follow(st, at)) {
        w.error = EACCES;
        return w;
      }
      if (++hops > MAX_LINK_HOPS) {
        w.error = ELOOP;
        return w;
      }
      const auto target = read_link(next);
      if (!target || target->empty()) {
        w.error = target ? ENOENT : errno;
        return w;
      }
      // The link's names come first; an absolute one starts over at the root.
      if (target->has_root_directory()) at = "/";
      const fs::path link_names = target->relative_path();
      rest.insert(rest.begin(), link_names.begin(), link_names.end());
      continue;
    }
    if (!S_ISDIR(st.st_mode) && !rest.empty()) {
      w.error = ENOTDIR;
      return w;
    }
    at = next;
  }
  // The end: a name walked to, or a folder reached through "." or "..".
  if (::lstat(at.empty() ? "." : at.c_str(), &w.st) != 0) {
    w.error = errno;
    return w;
  }
  w.path = at;
  w.exists = true;
  return w;
}

// The open regular file at `path`, or -1 with `error` set. Opened
// non-blocking in case the name was swapped for a FIFO since it was looked
// at, checked again through the descriptor, then set back to blocking reads.
int open_checked(const fs::path& path, int flags, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Errors by which a file system or namespace says it cannot keep an owner,
// group or mode at all: no reason to give up a save.
bool not_possible_here(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EINVAL;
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
  const Walk w = walk_links(path);
  if (w.error != 0) return std::nullopt;
  if (!w.exists) return ReplaceTarget{w.path, false, 0, 0, 0};  // written as a new file
  if (!S_ISREG(w.st.st_mode)) return std::nullopt;
  if (!user_may_write(w.path, w.st)) return std::nullopt;
  // Refused here rather than by the rename at the end, so that no copy of
  // the file is made for a save that cannot happen.
  if (!may_replace_in(w.path.parent_path(), w.st)) return std::nullopt;
  return ReplaceTarget{w.path, true, static_cast<unsigned>(w.st.st_mode & 07777), static_cast<unsigned>(w.st.st_uid),
                       static_cast<unsigned>(w.st.st_gid)};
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
  return open_checked(path, 0, error);
}

FileRead read_whole_file(const fs::path& path) {
  FileRead out;
  const Walk w = walk_links(path);
  if (w.error != 0 || !w.exists) {
    out.status = w.error == 0 || w.error == ENOENT || w.error == ENOTDIR ? FileRead::Status::Missing
                                                                         : FileRead::Status::Unreadable;
    return out;
  }
  if (!S_ISREG(w.st.st_mode)) {
    out.status = FileRead::Status::Unreadable;
    return out;
  }
  // The walk left no link in the path: one put at its end since is not
  // followed.
  int error = 0;
  const int fd = open_checked(w.path, O_NOFOLLOW, error);
  if (fd < 0) {
    out.status = error == ENOENT || error == ENOTDIR ? FileRead::Status::Missing : FileRead::Status::Unreadable;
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

namespace {

// Gives the new file `fd` the old file's owner, group and mode, each only
// where it differs: some FUSE and network mounts and user namespaces refuse
// any change of owner, even to the same one. What cannot be kept there is
// let go; false only for a real failure.
bool keep_owner_and_mode(int fd, const ReplaceTarget& old) {
  const uid_t uid = static_cast<uid_t>(old.uid);
  const gid_t gid = static_cast<gid_t>(old.gid);
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  // The owner first: a change of owner may clear mode bits.
  if (!known || st.st_uid != uid || st.st_gid != gid) {
    if (::fchown(fd, uid, gid) != 0) {
      const int error = errno;
      if (!not_possible_here(error)) return false;
      // Only root may give a file away, but anyone may give it a group they
      // belong to: a member of the file's group who saves it keeps that
      // group for its owner and the others in it.
      if (error == EPERM && (!known || st.st_gid != gid) && ::fchown(fd, static_cast<uid_t>(-1), gid) != 0 &&
          !not_possible_here(errno))
        return false;
    }
  }
  const mode_t mode = static_cast<mode_t>(old.mode);
  if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) == mode) return true;
  // A file system whose modes the mount fixes cannot take ours.
  return ::fchmod(fd, mode) == 0 || not_possible_here(errno);
}

}  // namespace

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
  if (ok && where->exists) ok = keep_owner_and_mode(fd, *where);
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
