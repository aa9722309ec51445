#include "platform/ui/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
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
sockaddr_un server_socket{};
std::atomic<int> connection_fd{-1};
struct sigaction before_segv {}, before_bus {};

void note_display() {
    const char* d = std::getenv("DISPLAY");
    if (d == nullptr || std::strlen(d) >= sizeof display_name) return;
    std::memcpy(display_name, d, std::strlen(d) + 1);
    // ":N", ":N.S" or "unix:N": the server's socket is /tmp/.X11-unix/XN.
    const char* colon = std::strrchr(d, ':');
    if (colon == nullptr || !(colon == d || std::strncmp(d, "unix:", 5) == 0)) return;
    char number[16] = {};
    for (std::size_t i = 0; i + 1 < sizeof number && colon[1 + i] >= '0' && colon[1 + i] <= '9'; ++i) {
        number[i] = colon[1 + i];
    }
    if (number[0] == '\0') return;
    server_socket.sun_family = AF_UNIX;
    std::snprintf(server_socket.sun_path, sizeof server_socket.sun_path, "/tmp/.X11-unix/X%s", number);
}

// The X server is gone: its socket refuses, or the connection to it hung up.
bool x_server_gone() {
    const int fd = connection_fd.load();
    if (fd >= 0) {
        pollfd p{fd, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
    }
    if (server_socket.sun_path[0] == '\0') return false;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const int r = ::connect(probe, reinterpret_cast<const sockaddr*>(&server_socket), sizeof server_socket);
    const int error = errno;
    ::close(probe);
    return r != 0 && (error == ECONNREFUSED || error == ENOENT);
}

void write_text(const char* s) {
    const ssize_t ignored = ::write(2, s, std::strlen(s));
    (void)ignored;
}

// GLX reads some of its answers through XCB, which gives none back once the
// connection is gone, and Mesa then reads through a null pointer instead of
// calling the I/O error handler. A fault while the X server is gone ends the
// program the way a broken connection does; any other fault stays a crash.
void on_fault(int sig) {
    if (x_server_gone()) {
        write_text("X connection to ");
        write_text(display_name);
        write_text(" broken (explicit kill or server shutdown).\n");
        platform::remove_private_folders_in_signal_handler();
        ::_exit(1);
    }
    // The fault comes again on return and is handled as it was before.
    ::sigaction(sig, sig == SIGSEGV ? &before_segv : &before_bus, nullptr);
}

}  // namespace
#endif

void end_quietly_when_x_connection_breaks() {
#if defined(SDL_VIDEO_DRIVER_X11)
    XSetIOErrorHandler(on_x_connection_broken);
    note_display();
    struct sigaction a {};
    a.sa_handler = on_fault;
    sigemptyset(&a.sa_mask);
    a.sa_flags = SA_NODEFER;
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
        const int rc = XGetWindowProperty(dpy, root, check, 0, 1, False, XA_WINDOW, &type, &format,
                                          &n, &after, &data);
        if (data) XFree(data);
        if (rc == Success && type == XA_WINDOW && n == 1) return;
    }

    const bool fullscreen =
        (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
    const Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
    const Atom full = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    if (fullscreen) {
        SDL_Rect bounds{0, 0, 0, 0};
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
        XChangeProperty(dpy, win, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&full), 1);
        XMoveResizeWindow(dpy, win, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                          static_cast<unsigned>(bounds.h));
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
