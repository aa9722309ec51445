// The file chooser's helper process: GTK 3's GtkFileChooserNative.
//
// GTK is opened with dlopen here and nowhere else, so the program itself
// starts without it (linked in, it adds some thirty libraries and tens of
// milliseconds to every start). Only GTK's declarations are used at build
// time, to type the looked-up functions.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_chooser.h"
#include "platform/files.h"
#include "platform/private_folders.h"
#include "platform/process.h"

namespace miravel {

namespace {

struct GtkCalls {
  decltype(&gtk_init_check) init_check = nullptr;
  decltype(&gtk_settings_get_default) settings_get_default = nullptr;
  decltype(&g_object_set) object_set = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&g_free) free = nullptr;
  decltype(&gtk_file_chooser_native_new) native_new = nullptr;
  decltype(&gtk_file_filter_new) filter_new = nullptr;
  decltype(&gtk_file_filter_set_name) filter_set_name = nullptr;
  decltype(&gtk_file_filter_add_pattern) filter_add_pattern = nullptr;
  decltype(&gtk_file_chooser_add_filter) add_filter = nullptr;
  decltype(&gtk_file_chooser_set_local_only) set_local_only = nullptr;
  decltype(&gtk_file_chooser_get_filename) get_filename = nullptr;
  decltype(&gtk_native_dialog_run) dialog_run = nullptr;
  decltype(&gtk_native_dialog_destroy) dialog_destroy = nullptr;
  // Xlib's, when GTK draws on X11 (looked up through GTK's libraries).
  using XIOErrorHandler = int (*)(void*);
  XIOErrorHandler (*set_x_io_error_handler)(XIOErrorHandler) = nullptr;
};

template <class F>
bool look_up(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

std::optional<GtkCalls> load_gtk() {
  void* lib = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return std::nullopt;
  GtkCalls g;
  const bool ok = look_up(lib, "gtk_init_check", g.init_check) &&
                  look_up(lib, "gtk_settings_get_default", g.settings_get_default) &&
                  look_up(lib, "g_object_set", g.object_set) && look_up(lib, "g_object_unref", g.object_unref) &&
                  look_up(lib, "g_free", g.free) && look_up(lib, "gtk_file_chooser_native_new", g.native_new) &&
                  look_up(lib, "gtk_file_filter_new", g.filter_new) &&
                  look_up(lib, "gtk_file_filter_set_name", g.filter_set_name) &&
                  look_up(lib, "gtk_file_filter_add_pattern", g.filter_add_pattern) &&
                  look_up(lib, "gtk_file_chooser_add_filter", g.add_filter) &&
                  look_up(lib, "gtk_file_chooser_set_local_only", g.set_local_only) &&
                  look_up(lib, "gtk_file_chooser_get_filename", g.get_filename) &&
                  look_up(lib, "gtk_native_dialog_run", g.dialog_run) &&
                  look_up(lib, "gtk_native_dialog_destroy", g.dialog_destroy);
  if (!ok) return std::nullopt;
  look_up(lib, "XSetIOErrorHandler", g.set_x_io_error_handler);
  return g;
}

// GDK ends the process with _exit(1) when the X connection breaks, which
// leaves the private folder behind: this handler removes it first.
int on_x_connection_broken(void*) {
  platform::remove_private_folders();
  _exit(CHOOSER_CANCELLED);
}

// "*.jpg" matched in any letter case: "*.[jJ][pP][gG]".
std::string any_case_pattern(std::string_view extension) {
  std::string p = "*.";
  for (char c : extension) {
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    const char upper = (lower >= 'a' && lower <= 'z') ? static_cast<char>(lower - 'a' + 'A') : lower;
    if (lower == upper) {
      p += c;
    } else {
      p += '[';
      p += lower;
      p += upper;
      p += ']';
    }
  }
  return p;
}

struct Filter {
  const char* name;
  std::vector<std::string_view> extensions;  // empty: every file
};

std::vector<Filter> filters_for(FileChooserKind kind) {
  if (kind == FileChooserKind::picture) return {{"圖片", {"jpg", "jpeg", "png", "webp", "bmp", "jfif"}}};
  return {{"音檔", {"mp3", "wav", "wma", "m4a", "aac", "flac", "ogg"}}, {"所有檔案", {}}};
}

std::optional<pid_t> parse_pid(std::string_view text) {
  pid_t pid = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || pid <= 1) return std::nullopt;
  return pid;
}

// Of the helper's endings (a signal, its parent's end, the dialog's answer)
// only the first to take this goes on to remove the private folder and end
// the process: a later one would remove it beside the first, or end the
// process while the first is still removing it.
std::atomic<bool> ending_taken{false};

bool take_ending() { return !ending_taken.exchange(true); }

// An ending on a thread of the helper's own: when it is the first, the
// folder goes and the process ends with `status`; otherwise it returns.
void end_if_first(const ChooserScratch& folder, int status) {
  if (!take_ending()) return;
  folder.remove_all();
  _exit(status);
}

// A pidfd of the parent, or -1 when the kernel has none (before Linux 5.3).
int open_parent_fd(pid_t parent) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, parent, 0U));
#else
  (void)parent;
  return -1;
#endif
}

// Returns once the parent has ended. The death signal alone is not enough:
// it is SIGTERM, which the kernel drops when the helper started with it
// ignored (a launcher's `trap '' TERM`), and that must stay ignored.
void wait_for_parent_end(int parent_fd, pid_t parent) {
  if (parent_fd >= 0) {
    pollfd p{parent_fd, POLLIN, 0};
    for (;;) {
      const int r = ::poll(&p, 1, -1);
      if (r > 0 && (p.revents & POLLIN) != 0) return;
      if (r > 0 || (r < 0 && errno != EINTR)) break;  // the descriptor failed: asked the slow way below
    }
  }
  // Without a pidfd: an orphan is handed to another process at once.
  while (::getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

int show_dialog(FileChooserKind kind);

}  // namespace

int run_file_chooser_helper(const std::vector<std::string>& args) {
  if (args.size() < 3) return CHOOSER_CANNOT_START;
  std::optional<FileChooserKind> kind;
  if (args[2] == chooser_kind_word(FileChooserKind::picture)) kind = FileChooserKind::picture;
  if (args[2] == chooser_kind_word(FileChooserKind::sound)) kind = FileChooserKind::sound;
  if (!kind) return CHOOSER_CANNOT_START;

  // The signals that end the helper are taken by one thread of its own,
  // which removes the private folder first. Blocked before anything else
  // starts a thread, so every later thread keeps them blocked. One ignored
  // when the helper started stays ignored (under nohup, a hang-up leaves
  // the dialog open): a blocked signal that is waited for would be taken.
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    if (!ignored_at_start(sig)) sigaddset(&ending, sig);
  }
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  // No dialog outlives the program that asked for it: end with the parent,
  // and give up at once if the parent is gone already. The pidfd is opened
  // after the first check and the parent checked again, so it cannot name
  // another process that took the pid of a parent that had ended.
  std::optional<pid_t> parent;
  int parent_fd = -1;
  if (args.size() >= 4) {
    parent = parse_pid(args[3]);
    if (!parent) return CHOOSER_CANNOT_START;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != *parent) return CHOOSER_CANNOT_START;
    parent_fd = open_parent_fd(*parent);
    if (getppid() != *parent) return CHOOSER_CANNOT_START;
  }

  // The dialog records nothing: settings stay in memory (no dconf cache),
  // no virtual file systems or accessibility bus are started, and what GTK
  // writes anyway goes to a private folder, not under the user's home.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("GIO_USE_VFS", "local", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  const std::optional<ChooserScratch> scratch = ChooserScratch::set_up();
  if (!scratch) return CHOOSER_CANNOT_START;
  try {
    std::thread([ending, folder = *scratch] {
      int sig = SIGTERM;
      while (sigwait(&ending, &sig) != 0) {
      }
      end_if_first(folder, 128 + sig);
    }).detach();
    if (parent) {
      std::thread([parent_fd, parent = *parent, folder = *scratch] {
        wait_for_parent_end(parent_fd, parent);
        end_if_first(folder, 128 + SIGTERM);
      }).detach();
    }
  } catch (const std::system_error&) {
    scratch->remove_all();
    return CHOOSER_CANNOT_START;
  }
  const int status = show_dialog(*kind);
  // Another ending under way ends the process as soon as the folder is gone.
  if (!take_ending()) {
    for (;;) pause();
  }
  scratch->remove_all();
  return status;
}

namespace {

int show_dialog(FileChooserKind kind) {
  const std::optional<GtkCalls> gtk = load_gtk();
  if (!gtk) return CHOOSER_CANNOT_START;
  if (!gtk->init_check(nullptr, nullptr)) return CHOOSER_CANNOT_START;
  if (gtk->set_x_io_error_handler) gtk->set_x_io_error_handler(on_x_connection_broken);
  // No recently-used list: otherwise the chosen file lands in
  // recently-used.xbel.
  if (GtkSettings* settings = gtk->settings_get_default()) {
    gtk->object_set(settings, "gtk-recent-files-enabled", FALSE, "gtk-recent-files-max-age", 0, nullptr);
  }

  const char* title = kind == FileChooserKind::picture ? "選圖片" : "選音檔";
  GtkFileChooserNative* native = gtk->native_new(title, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  if (!native) return CHOOSER_CANNOT_START;
  GtkFileChooser* chooser = reinterpret_cast<GtkFileChooser*>(native);
  gtk->set_local_only(chooser, TRUE);
  for (const Filter& f : filters_for(kind)) {
    GtkFileFilter* filter = gtk->filter_new();
    gtk->filter_set_name(filter, f.name);
    if (f.extensions.empty()) gtk->filter_add_pattern(filter, "*");
    for (std::string_view e : f.extensions) gtk->filter_add_pattern(filter, any_case_pattern(e).c_str());
    gtk->add_filter(chooser, filter);  // the chooser takes the reference
  }

  int status = CHOOSER_CANCELLED;
  if (gtk->dialog_run(reinterpret_cast<GtkNativeDialog*>(native)) == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk->get_filename(chooser)) {
      // The path's bytes and one NUL; nothing else goes to standard output.
      if (name[0] != '\0') {
        status = write_all(1, std::string_view(name, std::strlen(name) + 1)) ? CHOOSER_CHOSEN : CHOOSER_CANNOT_START;
      }
      gtk->free(name);
    }
  }
  gtk->dialog_destroy(reinterpret_cast<GtkNativeDialog*>(native));
  gtk->object_unref(native);
  return status;
}

}  // namespace

}  // namespace miravel
