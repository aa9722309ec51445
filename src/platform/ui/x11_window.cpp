#include "platform/ui/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/private_folders.h"
#include "platform/process.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace miravel::gui {

namespace {

// No more descriptors than this are looked through for the connection.
constexpr int MAX_SCANNED_FDS = 65536;

int descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > static_cast<rlim_t>(MAX_SCANNED_FDS)) return MAX_SCANNED_FDS;
  return static_cast<int>(limit.rlim_cur);
}
// Found when the fault handler is installed, so that the handler needs no
// library call to know it.
std::atomic<int> scan_limit{0};

bool hung_up(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// `name` is `path` followed by nothing but NULs.
bool same_name(const char* name, std::size_t length, const char* path) {
  const std::size_t n = std::strlen(path);
  if (length < n || std::memcmp(name, path, n) != 0) return false;
  for (std::size_t i = n; i < length; ++i) {
    if (name[i] != '\0') return false;
  }
  return true;
}

// The socket `fd` is connected to the server's local socket, by its path or
// by the abstract name of the same text (which Xlib tries first on Linux).
bool connected_to(int fd, const XServerSocket& server) {
  sockaddr_un peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX) return false;
  const std::size_t base = offsetof(sockaddr_un, sun_path);
  if (length <= base || length > sizeof peer) return false;
  const std::size_t name_length = length - base;
  if (peer.sun_path[0] == '\0') return same_name(peer.sun_path + 1, name_length - 1, server.path);
  return same_name(peer.sun_path, name_length, server.path);
}

}  // namespace

bool local_x_server_socket(const char* display, XServerSocket& out) {
  out = {};
  if (display == nullptr) return false;
  // ":N", ":N.S" or "unix:N": the server's socket is /tmp/.X11-unix/XN.
  const char* colon = std::strrchr(display, ':');
  if (colon == nullptr || !(colon == display || std::strncmp(display, "unix:", 5) == 0)) return false;
  char number[16] = {};
  for (std::size_t i = 0; i + 1 < sizeof number && colon[1 + i] >= '0' && colon[1 + i] <= '9'; ++i) {
    number[i] = colon[1 + i];
  }
  if (number[0] == '\0') return false;
  std::snprintf(out.path, sizeof out.path, "/tmp/.X11-unix/X%s", number);
  return true;
}

bool x_connection_lost(const XServerSocket& server, int connection) {
  if (connection >= 0) return hung_up(connection);
  // Before the window's connection is known (during start-up) it is found
  // among the open descriptors by whom it is connected to: the server's
  // socket file may be out of sight (a private /tmp, a container) while
  // the server is well.
  if (server.path[0] == '\0') return false;
  int last = scan_limit.load();
  if (last == 0) last = descriptor_limit();
  for (int fd = 0; fd < last; ++fd) {
    if (connected_to(fd, server) && hung_up(fd)) return true;
  }
  return false;
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

int on_x_connection_broken(Display* display) {
  std::fprintf(stderr, "X connection to %s broken (explicit kill or server shutdown).\n",
               display ? DisplayString(display) : "");
  exit_process(1);
}

// For the fault handler, which may use nothing but system calls: DISPLAY,
// the X server's local socket, and the window's connection once it exists.
char display_name[256];
XServerSocket server_socket{};
std::atomic<int> connection_fd{-1};
struct sigaction before_segv {
}, before_bus{};

void note_display() {
  const char* d = std::getenv("DISPLAY");
  if (d == nullptr || std::strlen(d) >= sizeof display_name) return;
  std::memcpy(display_name, d, std::strlen(d) + 1);
  if (!local_x_server_socket(d, server_socket)) server_socket = {};
}

void write_text(const char* s) {
  const ssize_t ignored = ::write(2, s, std::strlen(s));
  (void)ignored;
}

// GLX reads some of its answers through XCB, which gives none back once the
// connection is gone, and Mesa then reads through a null pointer instead of
// calling the I/O error handler. A fault while the connection to the X
// server has broken ends the program the way a broken connection does; any
// other fault stays a crash, and so does the signal sent by another process
// (kill -SEGV), whatever the state of the server.
void on_fault(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const bool sent = info == nullptr || info->si_code <= 0;
  if (!sent && x_connection_lost(server_socket, connection_fd.load())) {
    write_text("X connection to ");
    write_text(display_name);
    write_text(" broken (explicit kill or server shutdown).\n");
    platform::remove_private_folders_in_signal_handler();
    ::_exit(1);
  }
  // A fault comes again on return and is handled as it was before; a sent
  // signal is sent again, to be handled so.
  ::sigaction(sig, sig == SIGSEGV ? &before_segv : &before_bus, nullptr);
  if (sent) ::raise(sig);
  errno = saved_errno;
}

}  // namespace
#endif

void end_quietly_when_x_connection_breaks() {
#if defined(SDL_VIDEO_DRIVER_X11)
  XSetIOErrorHandler(on_x_connection_broken);
  note_display();
  scan_limit.store(descriptor_limit());
  struct sigaction a {};
  a.sa_sigaction = on_fault;
  sigemptyset(&a.sa_mask);
  a.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigaction(SIGSEGV, &a, &before_segv);
  sigaction(SIGBUS, &a, &before_bus);
#endif
}

void note_x_connection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  connection_fd.store(ConnectionNumber(info.info.x11.display));
#else
  (void)window;
#endif
}

void take_window_off_screen(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  const int fd = connection_fd.load();
  if (!window || fd < 0 || hung_up(fd)) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* dpy = info.info.x11.display;
  // Withdrawn rather than only unmapped, so that a window manager takes
  // its frame away too; both are requests that need no answer.
  XWithdrawWindow(dpy, info.info.x11.window, DefaultScreen(dpy));
  XFlush(dpy);
#else
  (void)window;
#endif
}

void settle_fullscreen_without_wm(SDL_Window* window, int windowed_w, int windowed_h) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* dpy = info.info.x11.display;
  const Window win = info.info.x11.window;
  const Window root = DefaultRootWindow(dpy);

  // An EWMH window manager announces itself on the root window.
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
  if (check != None) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(dpy, root, check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after, &data);
    if (data) XFree(data);
    if (rc == Success && type == XA_WINDOW && n == 1) return;
  }

  const bool fullscreen = (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
  const Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
  const Atom full = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
  if (fullscreen) {
    SDL_Rect bounds{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
    XChangeProperty(dpy, win, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&full), 1);
    XMoveResizeWindow(dpy, win, bounds.x, bounds.y, static_cast<unsigned>(bounds.w), static_cast<unsigned>(bounds.h));
  } else {
    XDeleteProperty(dpy, win, state);
    if (windowed_w > 0 && windowed_h > 0) {
      XResizeWindow(dpy, win, static_cast<unsigned>(windowed_w), static_cast<unsigned>(windowed_h));
      SDL_SetWindowSize(window, windowed_w, windowed_h);
    }
  }
  XFlush(dpy);
#else
  (void)window;
  (void)windowed_w;
  (void)windowed_h;
#endif
}

}  // namespace miravel::gui
