#pragma once
// What the control panel does to the App and the settings document, apart
// from drawing: no toolkit call in here, so it runs on a plain App.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel/panel_kit.h"

namespace miravel {
class App;
struct AudioParams;
struct IniDoc;
struct JourneyClock;
struct RingWaveSettings;
}  // namespace miravel

namespace miravel::panel {

// The remembered states of `doc`, newest first.
std::vector<RememberedStateRow> remembered_state_rows(const IniDoc& doc);
// The same kept in `kept`: built again only when `doc` is at another
// revision than the one they were built from.
const std::vector<RememberedStateRow>& remembered_state_rows(RememberedRows& kept, const IniDoc& doc);
// The row label of a state section name: "狀態 " prefixes dropped, then the
// first 5 characters (the year and its dash).
std::string state_label(std::string_view section);
// m:ss below an hour, h:mm:ss from an hour on; negative or NaN as 0.
std::string clock_text(float seconds);
// The same from a stored text (absent or unparsable: 0:00).
std::string clock_text_of_setting(const std::string* text);

// Applies the remembered state `section`: every setting it holds, the
// channel only when it has one. Nothing is saved.
void apply_remembered_state(App& app, std::string_view section);

// Writes all 64 settings keys into the ordinary sections, in schema order.
// False, with nothing written, when the document would refuse a value (see
// IniDoc::accepts: a text that is not UTF-8, holds an LF or ends with a CR).
bool store_current_settings(App& app);
// Store, remember the state, save; sets the save status and time. A store
// that fails leaves the document and the file as they were.
void remember_current_state(App& app, double now);
// Deletes a remembered state; saved at once outside screenshot mode. A failed
// save is reported like a failed remember.
void delete_remembered_state(App& app, std::string_view section, double now);
// Every setting back to its default; channel, progress and run states kept.
void restore_default_settings(App& app);

// One written form per key, in SETTINGS_SCHEMA order.
struct StoredSetting {
  std::string_view section;
  std::string_view key;
  std::string value;
  bool ok = true;  // false: the document refuses the value (IniDoc::accepts)
};
std::vector<StoredSetting> current_settings_table(const App& app);

// δ below 4 Hz, θ below 8, α below 13, else β (NaN too).
std::string_view beat_band_letter(float beat_hz);
// "　" and the items of the tab bar's summary joined by "・"; empty when
// nothing sounds or shows.
std::string sound_summary_text(const AudioParams& audio, const RingWaveSettings& ring);

// The journey row's two fields: minutes and seconds (0 … 59) of the length
// rounded to whole seconds; negative or NaN as 0.
struct LengthFields {
  float minutes = 0.0f;
  float seconds = 0.0f;
};
LengthFields journey_length_fields(float length);

// The journey row's quick lengths, in the row's order.
struct QuickLength {
  std::string_view label;
  float seconds;
};
inline constexpr std::array<QuickLength, 5> QUICK_LENGTHS{
    {{"1分", 60.0f}, {"5分", 300.0f}, {"15分", 900.0f}, {"30分", 1800.0f}, {"60分", 3600.0f}}};

// The quick length lit for `length`: the one the two fields show, so that
// 59.5 s, shown as 1 分 0 秒, lights 1分. None when they show another length.
std::optional<std::size_t> lit_quick_length(float length);

// The run button's text before its click.
std::string_view journey_run_label(const JourneyClock& journey);

// Save status message at `now`: text and whether it is a warning; empty
// text for none.
struct SaveMessage {
  std::string_view text;
  bool warning = false;
};
SaveMessage save_status_message(const App& app, double now);

}  // namespace miravel::panel
