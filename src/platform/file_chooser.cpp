#include "platform/file_chooser.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "platform/paths.h"
#include "platform/private_folders.h"
#include "platform/process.h"
#include "platform/utf8.h"

namespace miravel {

std::string_view chooser_kind_word(FileChooserKind kind) {
  return kind == FileChooserKind::picture ? "picture" : "sound";
}

std::string text_from_path_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  char32_t cp = 0;
  while (i < bytes.size()) {
    const std::size_t len = utf8::well_formed_at(bytes, i, cp);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

ChooserResult chooser_result(std::optional<int> exit_code, std::string_view output, bool over_cap) {
  ChooserResult r;
  if (over_cap || !exit_code) return r;
  if (*exit_code == CHOOSER_CANCELLED) {
    r.status = ChooserResult::Status::cancelled;
    return r;
  }
  if (*exit_code != CHOOSER_CHOSEN) return r;
  if (output.size() < 2 || output.back() != '\0') return r;
  const std::string_view path = output.substr(0, output.size() - 1);
  if (path.find('\0') != std::string_view::npos) return r;
  r.status = ChooserResult::Status::chosen;
  r.path = text_from_path_bytes(path);
  return r;
}

std::vector<std::string> chooser_command(FileChooserKind kind) {
  const std::optional<std::filesystem::path> exe = executable_path();
  if (!exe) return {};
  return {exe->native(), std::string(CHOOSE_FILE_SWITCH), std::string(chooser_kind_word(kind)),
          std::to_string(getpid())};
}

namespace {

// Closes fd on every path out of start().
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

}  // namespace

namespace {

// A variable as an absolute path, or none.
std::optional<std::filesystem::path> absolute_variable(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return std::nullopt;
  return std::filesystem::path(v);
}

// The user's config folder as GLib finds it: XDG_CONFIG_HOME, else
// ~/.config with HOME or, without HOME, the password entry's home.
std::optional<std::filesystem::path> user_config_folder() {
  if (std::optional<std::filesystem::path> c = absolute_variable("XDG_CONFIG_HOME")) return c;
  if (std::optional<std::filesystem::path> h = absolute_variable("HOME")) return *h / ".config";
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    return std::filesystem::path(pw->pw_dir) / ".config";
  }
  return std::nullopt;
}

}  // namespace

std::optional<ChooserScratch> ChooserScratch::set_up() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Removed at the end however the helper ends; when the X connection
  // breaks, the helper's own handler (in place of GDK's, which would _exit(1)
  // and leave it) removes it before ending with _exit(1).
  const std::optional<fs::path> folder = platform::make_private_folder("miravel-chooser");
  if (!folder) return std::nullopt;
  ChooserScratch scratch{*folder};

  const std::optional<fs::path> config = user_config_folder();
  const bool own_config = !config || !fs::is_directory(*config / "gtk-3.0", ec);
  const fs::path private_config = scratch.root_ / "config";
  if (own_config) {
    if (!fs::create_directory(private_config, ec)) {
      scratch.remove_all();
      return std::nullopt;
    }
    if (config && fs::is_directory(*config, ec)) {
      for (const fs::directory_entry& e : fs::directory_iterator(*config, ec)) {
        fs::create_symlink(e.path(), private_config / e.path().filename(), ec);
      }
    }
  }
  setenv("XDG_DATA_HOME", (scratch.root_ / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (scratch.root_ / "cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (scratch.root_ / "state").c_str(), 1);
  if (own_config) setenv("XDG_CONFIG_HOME", private_config.c_str(), 1);
  return scratch;
}

// The toolkit may still be writing into it from another thread.
void ChooserScratch::remove_all() const { platform::remove_folder_tree(root_); }

std::optional<ChooserProcess> ChooserProcess::start(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return std::nullopt;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  Fd read_end{fds[0]};
  Fd write_end{fds[1]};
  if (fcntl(read_end.fd, F_SETFL, fcntl(read_end.fd, F_GETFL) | O_NONBLOCK) != 0) return std::nullopt;

  const std::optional<pid_t> pid = spawn_quiet(argv, write_end.fd, false);
  if (!pid) return std::nullopt;
  return ChooserProcess(*pid, read_end.release());
}

ChooserProcess::ChooserProcess(ChooserProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      output_(std::move(other.output_)),
      over_cap_(other.over_cap_),
      result_(std::move(other.result_)) {}

ChooserProcess& ChooserProcess::operator=(ChooserProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    fd_ = std::exchange(other.fd_, -1);
    output_ = std::move(other.output_);
    over_cap_ = other.over_cap_;
    result_ = std::move(other.result_);
  }
  return *this;
}

ChooserProcess::~ChooserProcess() { stop(); }

void ChooserProcess::stop() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (pid_ > 0) {
    // Asked to end first, so that the helper removes its private folder;
    // forced when it has not ended within a second.
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      const pid_t r = waitpid(pid_, nullptr, WNOHANG);
      if (r == pid_ || (r < 0 && errno != EINTR)) {
        pid_ = -1;
        return;
      }
      usleep(5000);
    }
    kill(pid_, SIGKILL);
    reap(pid_);
    pid_ = -1;
  }
}

void ChooserProcess::drain() {
  if (fd_ < 0) return;
  char buf[16384];
  for (;;) {
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      const std::size_t room = CHOOSER_OUTPUT_CAP - output_.size();
      if (static_cast<std::size_t>(n) > room) {
        over_cap_ = true;
        close(fd_);
        fd_ = -1;
        return;
      }
      output_.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      close(fd_);
      fd_ = -1;
    }
    return;
  }
}

std::optional<ChooserResult> ChooserProcess::poll() {
  if (result_) return result_;
  drain();
  if (over_cap_ && pid_ > 0) kill(pid_, SIGKILL);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return std::nullopt;  // still running
  pid_ = -1;
  // Exited: what it wrote before is in the pipe now. A child of the helper
  // may still hold the pipe open, so the pipe is closed here rather than
  // waited on.
  drain();
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  std::optional<int> code;
  if (r > 0 && WIFEXITED(status)) code = WEXITSTATUS(status);
  result_ = chooser_result(code, output_, over_cap_);
  output_.clear();
  return result_;
}

}  // namespace miravel
