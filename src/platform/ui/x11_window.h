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

}  // namespace miravel::gui
