/*
 * Makes folders of the process's own named "<prefix>-<pid>-<six characters>" in the temporary
 * folder, and removes them again. Each folder is recorded twice: in a locked list that
 * remove_private_folders empties (registered as a stop hook with the first folder), and in fixed
 * slots that the signal-handler variant reads with system calls only. Before making one, folders
 * of that prefix whose process is gone are removed, their pid parsed back out of the name.
 */
#include "platform/private_folders.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/thread_stops.h"

namespace miravel::platform {

namespace {

struct Folders {
  std::mutex m;
  std::vector<std::filesystem::path> made;
};

// The folders' paths again, for a signal handler: fixed storage, published
// by the count once written.
constexpr std::size_t SIGNAL_SLOTS = 4;
// Only four slots: a fifth folder is still in the list but is not removed by the signal handler.
char signal_paths[SIGNAL_SLOTS][PATH_MAX];
// Stored after the slot's bytes are copied, so a handler reading it sees only whole paths.
std::atomic<std::size_t> signal_count{0};

// The record layout getdents64 fills; d_name runs past its declared byte to its NUL.
struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Removes `name` under the folder `parent` and all in it, with system calls
// only. Entries are listed again until none is left, since removing while
// listing may skip some.
void remove_tree_with_system_calls(int parent, const char* name, int depth) {
  // O_NOFOLLOW: a link in the folder's place is not entered, so nothing it points to is emptied.
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[4096];
    // At most 64 passes, so entries that keep appearing cannot hold the removal forever.
    for (int round = 0; round < 64; ++round) {
      ::lseek(fd, 0, SEEK_SET);
      bool removed = false;
      for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
          const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer + at);
          // d_reclen includes the record's padding, so adding it reaches the next record.
          at += d->d_reclen;
          if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
          // Folders deeper than 16 levels, and entries whose type the file system reports as
          // unknown, go to plain unlinkat.
          if (d->d_type == DT_DIR && depth < 16) remove_tree_with_system_calls(fd, d->d_name, depth + 1);
          else ::unlinkat(fd, d->d_name, 0);
          removed = true;
        }
      }
      // A pass that found nothing means the folder is empty.
      if (!removed) break;
    }
    ::close(fd);
  }
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Never destroyed: it is used while the process ends.
Folders& folders() {
  static Folders* const f = new Folders;
  return *f;
}

bool writable_folder(const char* path) {
  struct stat st {};
  // TMPDIR must be absolute, an existing folder, writable and searchable; unset or relative fails.
  return path != nullptr && path[0] == '/' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(path, W_OK | X_OK) == 0;
}

// A folder of this user's, not a link, whose process is gone.
bool stale(const std::filesystem::path& folder, long pid) {
  // 0 (a name that did not parse), negative pids and this process's own are never stale.
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  // Signal 0 only probes; EPERM means the process exists under another user, so only ESRCH counts
  // as gone.
  if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return false;
  struct stat st {};
  // lstat, so a link named like a folder is not followed; only folders owned by this user qualify.
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

void remove_stale(const std::filesystem::path& base, std::string_view prefix) {
  std::error_code ec;
  // With an error code, an unreadable base simply yields no entries.
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(base, ec)) {
    const std::string name = e.path().filename().native();
    if (stale(e.path(), private_folder_pid(name, prefix))) remove_folder_tree(e.path());
  }
}

}  // namespace

long private_folder_pid(std::string_view name, std::string_view prefix) {
  // prefix, '-', digits, '-', six characters of mkdtemp's.
  if (name.size() < prefix.size() + 2 + 7 || name.substr(0, prefix.size()) != prefix || name[prefix.size()] != '-') {
    return 0;
  }
  const std::string_view rest = name.substr(prefix.size() + 1);
  long pid = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  const std::size_t digits = static_cast<std::size_t>(end - rest.data());
  // For "p-12-abcdef" with prefix "p": rest is "12-abcdef", 2 digits, 9 = 2 + 7 and rest[2] is
  // '-', so 12.
  if (ec != std::errc() || digits == 0 || rest.size() != digits + 7 || rest[digits] != '-') return 0;
  return pid;
}

std::filesystem::path temporary_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  return writable_folder(tmpdir) ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
}

void remove_stale_private_folders(std::string_view prefix) {
  // When TMPDIR is unusable both entries are /tmp, which is then swept twice.
  for (const std::filesystem::path& base : {temporary_folder(), std::filesystem::path("/tmp")}) {
    remove_stale(base, prefix);
  }
}

std::optional<std::filesystem::path> make_private_folder(std::string_view prefix) {
  for (const std::filesystem::path& base : {temporary_folder(), std::filesystem::path("/tmp")}) {
    remove_stale(base, prefix);
    // mkdtemp replaces the XXXXXX in place and makes the folder with mode 0700.
    std::string pattern = (base / (std::string(prefix) + "-" + std::to_string(::getpid()) + "-XXXXXX")).native();
    if (::mkdtemp(pattern.data()) == nullptr) continue;
    std::filesystem::path folder(pattern);
    Folders& f = folders();
    bool first = false;
    {
      std::lock_guard lock(f.m);
      first = f.made.empty();
      f.made.push_back(folder);
      // Slot read and count stored under the mutex, so two makers never take the same slot.
      const std::size_t slot = signal_count.load();
      if (slot < SIGNAL_SLOTS && pattern.size() < PATH_MAX) {
        std::memcpy(signal_paths[slot], pattern.c_str(), pattern.size() + 1);
        signal_count.store(slot + 1);
      }
    }
    // exit() runs the stop hooks: the folders go after the threads that may
    // write into them have stopped (their hooks are newer and run first).
    if (first) add_stop_hook(remove_private_folders);
    return folder;
  }
  return std::nullopt;
}

void remove_folder_tree(const std::filesystem::path& folder) {
  // symlink_status looks at the folder itself, not at where a link points.
  for (int round = 0; round < 3; ++round) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) return;
  }
}

void remove_private_folders_in_signal_handler() {
  const std::size_t n = std::min(signal_count.load(), SIGNAL_SLOTS);
  for (std::size_t i = 0; i < n; ++i) remove_tree_with_system_calls(AT_FDCWD, signal_paths[i], 0);
}

void remove_private_folders() {
  Folders& f = folders();
  std::vector<std::filesystem::path> made;
  {
    std::lock_guard lock(f.m);
    // Swapped out under the lock and removed outside it, so slow removal does not hold the mutex;
    // a second call finds an empty list.
    made.swap(f.made);
  }
  for (const std::filesystem::path& folder : made) remove_folder_tree(folder);
}

}  // namespace miravel::platform
