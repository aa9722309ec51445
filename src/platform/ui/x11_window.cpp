#include "platform/ui/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>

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

}  // namespace
#endif

void end_quietly_when_x_connection_breaks(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSetIOErrorHandler(on_x_connection_broken);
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
