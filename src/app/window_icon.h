// The window icon, computed at start: a small disc with a warm white core and
// a two-armed spiral of faint bluish light on dark blue, transparent outside.
#pragma once

#include <cstdint>
#include <vector>

namespace miravel {

inline constexpr int WINDOW_ICON_SIZE = 64;

// 64 x 64 pixels of straight (unmultiplied) RGBA, rows top to bottom.
std::vector<std::uint8_t> render_window_icon();

}  // namespace miravel
