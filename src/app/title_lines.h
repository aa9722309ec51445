// The three title lines at the start of a journey, each with a soft halo.
#pragma once

#include <array>
#include <string_view>

#include "platform/ui/fonts.h"
#include "platform/ui/gui.h"

namespace miravel {

struct TitleLine {
  std::string_view text;
  float center_y;        // below the top, times the window height
  float size;            // times the window height
  float letter_spacing;  // times the window height
  float halo_unit;       // times the window height
  float alpha;           // times the title alpha
};

inline constexpr std::array<TitleLine, 3> TITLE_LINES = {{
    {"Miravel", 0.775f, 0.158f, -0.002f, 0.0045f, 1.0f},
    {"Orlavent", 0.887f, 0.031f, 0.0042f, 0.0016f, 0.92f},
    {"澄心境：澈遠", 0.931f, 0.031f, 0.005f, 0.0016f, 0.92f},
}};

struct GlowRing {
  float radius;  // times the halo unit
  int copies;
  float alpha;  // of 255, times the text alpha
};

inline constexpr std::array<GlowRing, 4> GLOW_RINGS = {{
    {5.0f, 16, 4.0f},
    {3.0f, 14, 6.0f},
    {1.6f, 10, 9.0f},
    {0.6f, 6, 14.0f},
}};

// Title alpha for a journey progress: 1 - smoothstep((p - 0.03) / 0.26).
float title_alpha(float progress);

// Whether a drawing style uses the dark ink palette (水墨, 水彩).
constexpr bool ink_style(int style) { return style == 1 || style == 2; }

// One centred line at (x, y) with its halo; alpha 0..1, halo unit in points.
void draw_glow_text(gui::Painter& painter, float x, float y, std::string_view text, fonts::Font font,
                    float letter_spacing, float alpha, float halo_unit, bool ink);

// The title lines over the window rectangle at journey progress p; nothing
// while the breathing practice is on.
void draw_title_lines(gui::Painter& painter, gui::Rect window, float progress, int style, bool breathing_on);

}  // namespace miravel
