// Fullscreen on an X server without a window manager (virtual displays,
// bare X sessions): SDL asks the window manager to make the window
// fullscreen, and without one nothing happens. There the window is resized
// to the display and marked fullscreen directly.
#pragma once

struct SDL_Window;

namespace miravel::gui {

// Call after the window was created or its fullscreen state changed.
// Leaving fullscreen gives the window back its windowed inner size
// (windowed_w x windowed_h, in SDL window units): without a window manager
// nobody else remembers it.
// Does nothing when a window manager is present or the window is not on X11.
void settle_fullscreen_without_wm(SDL_Window* window, int windowed_w, int windowed_h);

// When the connection to the X server breaks, Xlib's default answer is
// exit(1), which runs the static destructors while the sound, player and
// program-builder threads are still inside their work (a shader compile
// cannot be interrupted). Instead the program says so as Xlib does, removes
// its private folders and ends with status 1 without destructors. The same
// when a library faults because the server went away (GLX does during its
// set-up), as the connection itself tells: a hang-up on its socket. Any other
// fault, and SIGSEGV or SIGBUS sent by a process, stays a crash. Call before
// the first X connection is opened.
void end_quietly_when_x_connection_breaks();
// The window's X connection, the one watched from then on.
void note_x_connection(SDL_Window* window);

// Takes the window off the screen before the process ends. Otherwise the
// server shows it until the X connection closes, which happens only with
// the last of the process's threads: on a machine with no idle core the
// kernel's teardown of the process can take seconds on a low-priority
// thread of the driver's. Nothing waits for the server beyond the flush,
// and nothing is sent when the connection has broken. On the window's
// thread, between frames.
void take_window_off_screen(SDL_Window* window);

// What the fault handler asks, with system calls only.
struct XServerSocket {
  char path[108];  // "/tmp/.X11-unix/XN"; empty when the server is not local
};
// The local server's socket for DISPLAY text such as ":N", ":N.S", "unix:N".
bool local_x_server_socket(const char* display, XServerSocket& out);
// Whether the connection to the server has broken: `connection` (the
// window's, -1 before it is known, when every open socket connected to
// `server` is looked at) shows a hang-up or an error. Never asks the
// socket file, which may be out of sight while the server runs.
bool x_connection_lost(const XServerSocket& server, int connection);

}  // namespace miravel::gui
