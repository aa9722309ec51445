#pragma once
// The open-file dialog. It runs in a helper process, the program itself
// started with `--choose-file picture|sound`, so the toolkit behind the dialog
// never shares the window's GL context, locale, X error handler or frame
// loop, and a dialog that hangs cannot stop a journey.
//
// Protocol of the helper: it shows the dialog, writes the chosen path's bytes
// and one NUL to standard output and exits 0; it exits 1 when the user
// cancels and 2 when the dialog cannot be shown at all. The program reads the
// pipe without blocking once per frame and reaps the helper.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace miravel {

enum class FileChooserKind { picture, sound };

// The helper's internal switch and its two kinds.
inline constexpr std::string_view CHOOSE_FILE_SWITCH = "--choose-file";
std::string_view chooser_kind_word(FileChooserKind kind);  // "picture" / "sound"

// Exit statuses of the helper.
inline constexpr int CHOOSER_CHOSEN = 0;
inline constexpr int CHOOSER_CANCELLED = 1;
inline constexpr int CHOOSER_CANNOT_START = 2;

// More output than this is not a path: the helper is stopped and the choice
// counts as failed.
inline constexpr std::size_t CHOOSER_OUTPUT_CAP = 64 * 1024;

struct ChooserResult {
  enum class Status { chosen, cancelled, failed };
  Status status = Status::failed;
  std::string path;  // chosen: the path as UTF-8 text
};

// What a finished helper's exit and output mean. `exit_code` is none when the
// helper did not exit by itself (a signal ended it). Chosen needs exit 0 and
// exactly one NUL, at the end, after a non-empty path; cancelled needs exit 1;
// everything else failed.
ChooserResult chooser_result(std::optional<int> exit_code, std::string_view output, bool over_cap);

// Path bytes as text: each byte sequence that is not UTF-8 becomes U+FFFD.
std::string text_from_path_bytes(std::string_view bytes);

// The command that starts the helper: this program, the switch, the kind and
// this process's id (the helper ends when that process does).
std::vector<std::string> chooser_command(FileChooserKind kind);

// One running helper. Started with posix_spawn (no shell): standard input and
// error on /dev/null, standard output on a pipe, no other descriptor
// inherited, signals at their defaults.
class ChooserProcess {
 public:
  // Nothing when the process cannot be started.
  static std::optional<ChooserProcess> start(const std::vector<std::string>& argv);

  ChooserProcess(ChooserProcess&& other) noexcept;
  ChooserProcess& operator=(ChooserProcess&& other) noexcept;
  ChooserProcess(const ChooserProcess&) = delete;
  ChooserProcess& operator=(const ChooserProcess&) = delete;
  // A helper still running is asked to end (SIGTERM, then SIGKILL after a
  // second) and reaped.
  ~ChooserProcess();

  // One step, never blocking: reads what the pipe holds and looks whether the
  // helper has exited. The result once it has (and then always the same).
  std::optional<ChooserResult> poll();

  pid_t pid() const { return pid_; }

 private:
  ChooserProcess(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  void drain();
  void stop();

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
  bool over_cap_ = false;
  std::optional<ChooserResult> result_;
};

// The toolkit's own folders for one helper process. Left alone, GTK writes
// its recent-files list under ~/.local/share and creates ~/.cache and
// ~/.config/gtk-3.0, even in a home folder that does not exist. So the
// helper points XDG_DATA_HOME and XDG_CACHE_HOME at a private folder under
// TMPDIR (else /tmp); XDG_CONFIG_HOME too, but only when the user's config
// folder holds no gtk-3.0 folder: it then points at a private folder holding
// a link to each entry of the user's config folder, so the user's bookmarks,
// folder names and font settings stay visible. The folder is removed again
// by remove_all.
class ChooserScratch {
 public:
  // Makes the folder and sets the variables for this process; nothing when
  // the folder cannot be made (then no variable is changed).
  static std::optional<ChooserScratch> set_up();
  const std::filesystem::path& root() const { return root_; }
  // Removes the folder and everything in it; safe to call more than once.
  void remove_all() const;

 private:
  explicit ChooserScratch(std::filesystem::path root) : root_(std::move(root)) {}
  std::filesystem::path root_;
};

// The helper itself: `args` are the program's arguments, args[1] being the
// switch. Shows the dialog and returns the exit status. Defined apart, since
// only it loads the toolkit (at run time).
int run_file_chooser_helper(const std::vector<std::string>& args);

}  // namespace miravel
