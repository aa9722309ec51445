#pragma once
// The control panel's shared kit: what every section of the panel draws with.
//
// HOW A SECTION IS WRITTEN
//   A section is a function `void my_section(PanelContext& ctx)` (declared in
//   panel/panel_sections.h) that the panel body calls inside the panel's
//   frame. It edits `ctx.app` in place and draws with ImGui plus the helpers
//   below. Rows are horizontal: put `ImGui::SameLine()` between the items of
//   one row (or use `Row`), start a row with `row_label` when it begins with
//   a text so the text sits on the widgets' centre line.
//
// RULES EVERY SECTION FOLLOWS
//   * Widget labels and format strings are program texts only. A text that
//     comes from the user or the settings file (state names, stored values,
//     file names, paths, error texts) is drawn with `label()` / `hint()` /
//     `warn()` (ImGui::TextUnformatted inside), never passed as a label or a
//     format: ImGui reads "##" in labels and "%" in formats. A "%" of the
//     program's own texts is written "%%" in a format or drawn as a label.
//   * Value widgets take a "##id" label and get their visible text from a
//     `row_label` before them.
//   * Sliders and number fields of this kit clamp typed values to their range
//     (ImGui 1.86 does not clamp typed input by itself), ignore a result that
//     is not finite, round the stored value to the decimals it shows (what is
//     shown is what is stored), and write the value only when the widget
//     reports a change, so a stored 0.705 survives an untouched slider.
//   * Hover texts go through `hover_text()`, which also shows on disabled
//     widgets.
//   * Text sizes are points; fonts come from fonts::ui_font(size). Characters
//     of user texts are added to the widget atlas by the helpers themselves.
//
// THE LOOK
//   Colours are premultiplied gui::Rgba (opaque ones are the same either way).
//   "Strong" text (tab names, headings, the practice's start button) is
//   drawn in the heavier face of fonts::strong_ui_font; without one, in the
//   regular face twice, one pixel apart horizontally.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/remembered_rows.h"
#include "platform/ui/gui.h"

namespace miravel {
class App;
}

namespace miravel::panel {

// ---- colours ------------------------------------------------------------------

inline constexpr gui::Rgba PANEL_TITLE_COLOR = gui::rgb(235, 215, 170);    // headings, footer time
inline constexpr gui::Rgba PANEL_HINT_COLOR = gui::rgb(150, 155, 175);     // hints, notes, captions
inline constexpr gui::Rgba PANEL_WARN_COLOR = gui::rgb(255, 170, 150);     // errors and failures
inline constexpr gui::Rgba PANEL_SUMMARY_COLOR = gui::rgb(150, 210, 235);  // tab bar's sound summary
inline constexpr gui::Rgba PANEL_SAVED_COLOR = gui::rgb(150, 220, 160);    // "已記住"

// Text sizes used across the panel (points).
inline constexpr float DEFAULT_TEXT_SIZE = 14.0f;
inline constexpr float TAB_TEXT_SIZE = 15.5f;
inline constexpr float HINT_TEXT_SIZE = 12.5f;
inline constexpr float NOTE_TEXT_SIZE = 12.0f;
inline constexpr float CAPTION_TEXT_SIZE = 11.5f;
inline constexpr float START_BUTTON_TEXT_SIZE = 16.0f;  // the breathing practice's start button

// ---- per-frame context ------------------------------------------------------------

// What the history popup chose in this frame.
struct HistoryChoice {
  std::optional<std::string> section;  // none: nothing chosen
  bool remove = false;                 // set: delete the state; clear: apply it
};

// Built afresh for every panel frame and handed to every section.
struct PanelContext {
  App& app;
  bool fullscreen = false;  // the window's own report
  gui::Frame& frame;
  double now = 0.0;  // the GUI input clock, same clock as App::last_activity
  gui::Rgba hint_color = PANEL_HINT_COLOR;
  const std::vector<RememberedStateRow>& rows;
  HistoryChoice& choice;
  // Set by the breathing tab's start row; the body starts the practice after
  // the tab's caption. Cleared at the start of every frame.
  bool breath_start_requested = false;
};

// ---- text ---------------------------------------------------------------------------

// Any text, drawn as text (never read as a format or label). size 0 means the
// default widget size.
void label(std::string_view text, gui::Rgba color = gui::WHITE, float size = 0.0f);
void hint(std::string_view text, float size = HINT_TEXT_SIZE);  // PANEL_HINT_COLOR
void warn(std::string_view text, float size = 0.0f);            // PANEL_WARN_COLOR
void strong_label(std::string_view text, gui::Rgba color = gui::WHITE, float size = 0.0f);
// A section's switch: a checkbox, then its text strong in PANEL_TITLE_COLOR;
// a click on the text toggles it too. Hover texts after it go to the text.
void heading_checkbox(const char* id, std::string_view text, bool& value);
// A label that starts a row: aligned with the frame-padded widgets after it.
void row_label(std::string_view text, gui::Rgba color = gui::WHITE, float size = 0.0f);
// Hover text for the last item, also while the item is disabled. A line
// break ("\n") starts a new line.
void hover_text(std::string_view text);
// Caption under a tab (size 11.5, PANEL_HINT_COLOR).
void caption(std::string_view text);

// ---- rows ---------------------------------------------------------------------------

// A vertical separator between two items of one row; it places itself after
// the previous item and the next item after it (no SameLine around it).
void row_separator();
// Vertical space of `points` between two rows.
void vertical_space(float points);

// ---- buttons ------------------------------------------------------------------------

struct ButtonLook {
  float size = 0.0f;    // text size, 0 = default
  bool strong = false;  // strong text
  gui::Rgba color = gui::WHITE;
};

// A text-sized button that shows a frame and the selection highlight while
// selected, a faint highlight while hovered, and only its text otherwise.
// Clicking does not toggle anything: returns true when clicked, the caller
// decides what changes. `text` is a program text; the id is taken from it
// (use ImGui::PushID around repeated texts).
bool selectable_button(std::string_view text, bool selected, ButtonLook look = {});

// Two selectable buttons over a 0/1 value: button 0 selected when value is 0,
// button 1 when it is 1 (after button 0's click). Other values select none
// until a click. Returns true when the value changed.
bool two_choice_pair(std::uint64_t& value, std::string_view label0, std::string_view label1, std::string_view hover0,
                     std::string_view hover1);

// Title and description on one row: the title strong in `title_color`, then
// (when not empty) the description at size 12 in `description_color`.
void section_title_row(std::string_view title, gui::Rgba title_color, std::string_view description,
                       gui::Rgba description_color);

// The text of a card: a title line (size 15) and description lines (size
// 11.5), no width limit, "…" for overflow.
struct CardLine {
  std::string text;
  float size = 0.0f;
  gui::Rgba color;
};
struct CardLabelJob {
  std::vector<CardLine> lines;  // first the title, then the descriptions
};
struct CardColors {
  gui::Rgba selected;
  gui::Rgba unselected;
};
// Title colour (255, 240, 205) when selected, (225, 228, 240) when not;
// descriptions in colors.selected / colors.unselected.
CardLabelJob card_label_job(CardColors colors, std::string_view title,
                            std::span<const std::string_view> description_lines, bool selected);
// A card button drawing `job`, at least `min_size` points, with the look of
// a selectable button: framed and highlighted while selected, the hover fill
// while hovered, only its text otherwise. `id` is any unique program text. True when
// clicked.
bool card_button(std::string_view id, const CardLabelJob& job, gui::Vec2 min_size, bool selected);

// ---- input kit ----------------------------------------------------------------------

// A 0..1 value shown and edited as a whole percent 0..100; writes shown / 100
// only when the slider reports a change. `width` 0 = ImGui's default.
bool percent_slider(const char* id, float& value, float width = 0.0f);
// percent_slider followed by the text "%".
void percent_slider_with_sign(const char* id, float& value, float width);
// A slider over lo..hi snapped to multiples of `step` counted from lo, shown
// with `decimals` decimals and `suffix` (a program text; "%" is escaped).
bool step_slider(const char* id, float& value, float lo, float hi, float step, int decimals,
                 std::string_view suffix = {}, float width = 0.0f);
// Whole numbers lo..hi (a float setting holding counts).
bool whole_slider(const char* id, float& value, float lo, float hi, std::string_view suffix = {}, float width = 0.0f);
// A drag-or-type number field over lo..hi. decimals < 0: no rounding of the
// stored value and ImGui's "%g"-like display of up to 3 decimals.
bool number_field(const char* id, float& value, float lo, float hi, float speed, int decimals,
                  std::string_view suffix = {}, float width = 0.0f);
// A drag field over a whole number 0..max whose typed text follows the
// settings' whole-number rule: digits with an optional leading "+"; a larger
// number is limited to max; any other text changes nothing. A stored value
// above max shows as it is until edited.
bool whole_number_field(const char* id, std::uint64_t& value, std::uint64_t max, float width = 0.0f);

// What typed text means for whole_number_field: the value to take, or
// nothing to ignore the text.
std::optional<std::uint64_t> typed_whole_number(std::string_view text, std::uint64_t max);
// Rounds to `decimals` decimals, half away from zero (decimals < 0: as is).
float round_to_decimals(float v, int decimals);
// lo + k·step nearest to v, limited to lo..hi.
float snap_to_step(float v, float lo, float hi, float step);
// The ImGui format for a value with `decimals` decimals and a suffix, "%"
// in the suffix escaped.
std::string number_format(int decimals, std::string_view suffix);

// Greys out and blocks everything drawn while it lives when `disabled`.
// Hover texts still show (hover_text allows disabled items).
class DisabledGroup {
 public:
  explicit DisabledGroup(bool disabled);
  ~DisabledGroup();
  DisabledGroup(const DisabledGroup&) = delete;
  DisabledGroup& operator=(const DisabledGroup&) = delete;

 private:
  bool disabled_;
};

// ImGui colour from a panel colour.
inline ImVec4 imgui_color(gui::Rgba c) { return gui::to_imgui_color4(c); }

}  // namespace miravel::panel
