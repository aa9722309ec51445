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
// set-up). Call before the first X connection is opened.
void end_quietly_when_x_connection_breaks();
// The window's X connection, watched from then on as well.
void note_x_connection(SDL_Window* window);

}  // namespace miravel::gui
