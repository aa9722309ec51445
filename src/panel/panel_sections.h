#pragma once
// The sections of the panel's tabs, in the order the panel body calls them.
//
// Each section is one function over the frame's PanelContext (panel_kit.h).
// The body (panel_body.cpp) draws the tab bar, the separators, the journey
// row, the quick-preset title row, the spaces, the captions, the cosmos error
// label, the footer and the key-help line itself; everything else of a tab
// comes from these functions. Each is defined in the file named beside it;
// until a section is built that file holds an empty definition, so the tab
// shows only the body's own rows.
#include <cstddef>
#include <optional>

#include "panel/panel_kit.h"

namespace miravel::panel {

// ---- tab 0 通道 --------------------------------------------------------------------
// After the journey row: the flow-and-spin row, the style row, the two warp
// rows while the style is 曲速, the scenery row and the two flying-characters
// rows.                                                  (tunnel_tab.cpp)
void tunnel_tab_rows(PanelContext& ctx);
// The exit scenery row, last on the tab.                 (exit_scenery.cpp)
void exit_scenery_section(PanelContext& ctx);

// ---- tab 1 背景聲音 ----------------------------------------------------------------
// After the body's "快速預設" title row: the two rows of six preset buttons.
// Returns the preset clicked in this frame (the body then calls
// apply_quick_preset after the second row).              (quick_preset_rows.cpp)
std::optional<std::size_t> quick_preset_rows(PanelContext& ctx);
void apply_quick_preset(App& app, std::size_t index);  // (quick_preset_rows.cpp)
// After 4 points of space: the ambience row and the ambience cards.
//                                                        (background_sound.cpp)
void ambience_section(PanelContext& ctx);
// After 4 points of space: the music column with the visualiser.
//                                                        (background_sound.cpp)
void music_section(PanelContext& ctx);
// After 2 points of space: the sound-effect row.          (sound_effects.cpp)
void sound_effect_section(PanelContext& ctx);

// ---- tab 2 呼吸練習 ----------------------------------------------------------------
// The title row, the pattern cards and, while the pattern is 自訂, the custom
// durations row.                                         (breath_tab.cpp)
void breath_pattern_section(PanelContext& ctx);
// After 4 points of space: the practice length row, the sound row and the
// picture row.                                           (breath_tab.cpp)
void breath_options_section(PanelContext& ctx);
// After 2 points of space: the start row; a click sets
// ctx.breath_start_requested (the body starts the practice after the
// caption).                                              (breath_tab.cpp)
void breath_start_row(PanelContext& ctx);

// ---- tab 3 宇宙背景 ----------------------------------------------------------------
// The display row and the breathing row.                 (cosmos_tab.cpp)
void cosmos_display_rows(PanelContext& ctx);
// After the body's error label (only when the program failed to build): the
// scene-kind header row, the two rows of kind cards and the playback row.
//                                                        (cosmos_tab.cpp)
void cosmos_kind_section(PanelContext& ctx);

}  // namespace miravel::panel
