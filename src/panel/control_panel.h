#pragma once
// The control panel: the entry point the per-frame method calls, and the
// parts of the panel that belong to no single tab.
#include <string_view>

#include "panel/panel_kit.h"

namespace miravel {
class App;
}

namespace miravel::panel {

// Draws the whole panel for this frame (one area near the top of the
// window), stores its rectangle in the App, then carries out what the
// history popup chose. In screenshot mode the panel takes no input.
void show_control_panel(App& app, gui::Frame& frame);

// The frame's content: tab bar with the sound summary, the tab's sections,
// the footer and the key-help line.
void panel_tab_body(PanelContext& ctx);
// The four tab buttons and the current-sound summary.
void panel_tab_bar(App& app);
// The last row: time, channel number, remember (with the history popup),
// defaults, pin, save status.
void panel_footer(PanelContext& ctx);
// One row of the history popup.
void history_row(std::string_view row_text, HistoryChoice& choice, std::string_view section);
// The first row of tabs 0 and 1: length, run, back to start, new channel,
// fullscreen, end sound.
void journey_controls_row(App& app, bool fullscreen, gui::Frame& frame);

// The toolkit id of the history popup as of the last footer drawn (0 before):
// lets benchmarks open it.
unsigned history_popup_id();

// The id of the panel's area (its ImGui window).
inline constexpr const char* PANEL_WINDOW_ID = "##miravel-control-panel";

}  // namespace miravel::panel
