/*
 * Converts between the App's live settings and the settings document, and builds the panel's plain
 * texts. For remembered states, one pass over the document's lines builds a RowIndex, and
 * remembered_state_rows turns each state section into a one-line summary; the cached overload
 * rebuilds those rows only when the document's revision changes. Applying a state or restoring
 * defaults runs the same apply_settings over an IniScope, and the defaults come from an empty
 * scope. Storing goes the other way: current_settings_table writes every App field in its text
 * form and marks any value IniDoc::accepts refuses. store_current_settings writes nothing unless
 * every row passes that check, and remember_current_state then chains the store, remember_state
 * and save.
 */
#include "panel/panel_state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "app/app.h"
#include "app/launch_settings.h"
#include "settings/breath_phase.h"
#include "settings/ini_doc.h"
#include "settings/names.h"
#include "settings/readers.h"
#include "settings/scenes.h"
#include "settings/values.h"

namespace miravel::panel {

namespace {

// Number of bytes of the first `n` UTF-8 characters of `s` (all when shorter).
std::size_t utf8_prefix_bytes(std::string_view s, std::size_t n) {
  // Each outer step passes one lead byte and then any continuation bytes (10xxxxxx), so a
  // three-byte character counts once; with n = 5 over "ab" the loop stops at the end and returns
  // 2.
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size() && count < n; ++count) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

// An index past the table falls back to the first name, so a bad stored index writes that name
// instead of reading outside the array; the table must not be empty.
template <std::size_t N>
std::string_view row_name(const std::array<std::string_view, N>& rows, std::uint64_t index) {
  return index < N ? rows[index] : rows[0];
}

// Pads only single digits: 5 gives "05", 42 stays "42".
std::string two_digits(std::uint32_t v) {
  std::string s = std::to_string(v);
  return v < 10 ? "0" + s : s;
}

// std::round rounds halves away from zero, so 59.5 becomes 60; the comparison is done in double so
// that values at or above the 32-bit limit clamp instead of overflowing the cast.
std::uint32_t whole_seconds(float v) {
  if (!(v > 0.0f)) return 0;  // negative and NaN
  const double r = std::round(static_cast<double>(v));
  if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

// The separator goes only between items, so an empty list gives an empty string and one item gives
// that item alone.
std::string join(const std::vector<std::string_view>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.append(sep);
    out.append(items[i]);
  }
  return out;
}

}  // namespace

// ---- rows ---------------------------------------------------------------------------

std::string state_label(std::string_view s) {
  while (s.starts_with(STATE_PREFIX)) s.remove_prefix(STATE_PREFIX.size());
  // Every repeated leading STATE_PREFIX is stripped before the five characters are counted; a
  // remainder of five characters or fewer gives an empty label.
  const std::size_t skip = utf8_prefix_bytes(s, 5);
  return std::string(s.substr(skip));
}

// Minutes are unpadded below an hour and hours are never padded: 75.4 rounds to 75 and gives
// "1:15", and 3725 gives "1:02:05".
std::string clock_text(float seconds) {
  const std::uint32_t t = whole_seconds(seconds);
  if (t < 3600) return std::to_string(t / 60) + ":" + two_digits(t % 60);
  return std::to_string(t / 3600) + ":" + two_digits(t / 60 % 60) + ":" + two_digits(t % 60);
}

std::string clock_text_of_setting(const std::string* text) {
  // Both a missing text and one parse_setting_number rejects end as 0 seconds, so both show
  // "0:00".
  if (!text) return clock_text(0.0f);
  return clock_text(parse_setting_number(*text).value_or(0.0f));
}

namespace {

// The keys a row shows, in the order the row is built from them.
enum RowKey : std::size_t { SECONDS, STYLE, SPIN, SEED, FIRST_TAG };
// The tags appended to a row, in row order; a tag is shown only when its key's value is exactly
// "1".
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> ROW_TAGS{{
    {"背景音樂.enabled", "音樂"},
    {"背景音效.enabled", "音效"},
    {"沿途風光.enabled", "風光"},
    {"出口風光.enabled", "出口"},
    {"音波.enabled", "音波"},
    {"宇宙背景.enabled", "宇宙"},
    {"扶乩飛字.enabled", "飛字"},
}};
// Four channel keys plus seven tags give eleven slots per region.
constexpr std::size_t ROW_KEY_COUNT = FIRST_TAG + ROW_TAGS.size();

// Channel keys map to 0 … 3 in the same order as the RowKey values, and tags map to FIRST_TAG + i;
// any other key gives none and is ignored by the index.
std::optional<std::size_t> row_key_index(std::string_view key) {
  static constexpr std::array<std::string_view, FIRST_TAG> CHANNEL_KEYS{"通道.seconds", "通道.style", "通道.spin",
                                                                        "通道.seed"};
  for (std::size_t i = 0; i < CHANNEL_KEYS.size(); ++i)
    if (key == CHANNEL_KEYS[i]) return i;
  for (std::size_t i = 0; i < ROW_TAGS.size(); ++i)
    if (key == ROW_TAGS[i].first) return FIRST_TAG + i;
  return std::nullopt;
}

// The values of the row keys in one region of the document: views into its
// lines, the first line of a key counting, as IniDoc::get reads them.
using RowValues = std::array<std::optional<std::string_view>, ROW_KEY_COUNT>;

// Every section's row keys (the first section of a name counting) and those
// of the head, found in one pass over the lines. A state's value is its
// section's, else the head's, as IniDoc::get falls back.
struct RowIndex {
  // Keys that appear before any section header, used as the fallback for every section.
  RowValues head;
  // Both the keys and the values view the document's lines, so the index must not outlive the
  // document or survive a change to it.
  std::unordered_map<std::string_view, RowValues> sections;

  // region follows the latest header. A repeated header sets it to null, so lines under a second
  // section of the same name are skipped until the next fresh header.
  explicit RowIndex(const IniDoc& doc) {
    RowValues* region = &head;
    for (const std::string& line : doc.lines()) {
      if (const std::optional<std::string_view> name = header_name(line)) {
        // A later section of the same name is never read: its keys go nowhere.
        const auto [it, fresh] = sections.try_emplace(*name);
        region = fresh ? &it->second : nullptr;
        continue;
      }
      if (region == nullptr) continue;
      const auto kv = parse_ini_line(line);
      if (!kv) continue;
      const std::optional<std::size_t> k = row_key_index(kv->first);
      // Only the first value of a key in a region is kept, because later lines find the slot
      // already filled.
      if (k && !(*region)[*k]) (*region)[*k] = kv->second;
    }
  }

  // The section's own value wins; otherwise the head's value is used. For example, a state with no
  // 通道.seed line shows the head's seed, if the head has one.
  std::optional<std::string_view> get(const RowValues* section, std::size_t key) const {
    if (section && (*section)[key]) return (*section)[key];
    return head[key];
  }
};

}  // namespace

std::vector<RememberedStateRow> remembered_state_rows(const IniDoc& doc) {
  const std::vector<std::string> names = doc.state_sections();
  std::vector<RememberedStateRow> rows;
  // With no state sections the RowIndex is never built.
  if (names.empty()) return rows;
  const RowIndex index(doc);
  rows.reserve(names.size());
  // The names are walked in reverse order of state_sections.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string& s = *it;
    const auto found = index.sections.find(s);
    const RowValues* values = found == index.sections.end() ? nullptr : &found->second;
    const auto value = [&](std::size_t key) { return index.get(values, key).value_or(""); };
    const std::optional<std::string_view> seconds = index.get(values, SECONDS);
    // This is copied into a std::string because clock_text_of_setting takes a pointer to one; the
    // pointer is null only when no value was found anywhere.
    const std::string seconds_text(seconds.value_or(""));
    std::string text = state_label(s);
    text += "　";
    text += value(STYLE);
    text += "・";
    text += value(SPIN);
    text += "・全程 ";
    text += clock_text_of_setting(seconds ? &seconds_text : nullptr);
    text += "・#";
    text += value(SEED);
    for (std::size_t i = 0; i < ROW_TAGS.size(); ++i) {
      if (index.get(values, FIRST_TAG + i) == std::optional<std::string_view>("1")) {
        text += "・";
        text += ROW_TAGS[i].second;
      }
    }
    rows.push_back({s, std::move(text)});
  }
  return rows;
}

const std::vector<RememberedStateRow>& remembered_state_rows(RememberedRows& kept, const IniDoc& doc) {
  // Rows are rebuilt only on a revision mismatch. The returned reference points into `kept`, so it
  // stays valid until the next rebuild.
  if (kept.revision != doc.revision()) {
    kept.rows = remembered_state_rows(doc);
    kept.revision = doc.revision();
  }
  return kept.rows;
}

// ---- apply a remembered state ---------------------------------------------------------

namespace {

// Every remembered setting from `scope`, each missing key at its reader's
// default. The channel number is left to the caller; the run state of the
// practice, the cosmos rotation and the live flying characters stay.
void apply_settings(App& app, const IniScope& scope) {
  // The default LaunchOptions and a seed source returning 0 are used only to satisfy the reader;
  // the channel seed is applied by the caller instead.
  const ChannelKeys keys = read_channel_keys(scope, LaunchOptions{}, [] { return std::uint64_t{0}; });
  AudioParams audio = read_audio_settings(scope);
  ScenerySettings scenery = read_scenery_settings(scope);

  app.journey.length = keys.seconds;
  app.flow_speed = keys.flow;
  app.style = keys.style;
  app.spin = keys.spin;
  app.pinned = keys.pinned;
  app.audio_params = std::move(audio);
  app.scenery = scenery;

  // Only the exact text "1" turns the exit scenery on; a missing key or any other text turns it
  // off.
  app.exit_scenery_on = scope.get("出口風光", "enabled") == std::optional<std::string>("1") ? 1 : 0;
  app.exit_file = scope.get("出口風光", "file").value_or("");

  app.ring_wave = read_ring_wave_settings(scope);

  // Copied field by field so that the other members of app.breath, app.flying_chars and app.cosmos
  // keep their live values.
  const BreathSettings b = read_breath_settings(scope);
  app.breath.custom = b.custom;
  app.breath.pattern = b.pattern;
  app.breath.guide = b.guide;
  app.breath.background = b.background;
  app.breath.minutes = b.minutes;
  app.breath.volume = b.volume;
  app.breath.orb_transparency = b.orb_transparency;
  app.breath.chime = b.chime;

  const FlyingChars f = read_flying_chars_settings(scope);
  FlyingChars& fc = app.flying_chars;
  fc.orientation = f.orientation;
  fc.direction = f.direction;
  fc.path = f.path;
  fc.color = f.color;
  fc.count = f.count;
  fc.speed = f.speed;
  fc.size = f.size;
  fc.brightness = f.brightness;
  fc.enabled = f.enabled;

  const CosmosSettings c = read_cosmos_settings(scope);
  CosmosSettings& cs = app.cosmos;
  cs.mode = c.mode;
  cs.fixed = c.fixed;
  cs.kinds = c.kinds;
  cs.interval_sec = c.interval_sec;
  cs.brightness = c.brightness;
  cs.tunnel_transparency = c.tunnel_transparency;
  cs.breathe_amount = c.breathe_amount;
  cs.enabled = c.enabled;
  cs.names = c.names;
  cs.breathe = c.breathe;

  const WarpSettings w = read_warp_settings(scope);
  app.warp_color = w.color;
  app.warp_mono = w.mono;
  app.warp_speed = w.speed;
  app.warp_swirl = w.swirl;
}

}  // namespace

// The seed is read apart from the others. The channel number and its ChannelLook change together,
// and only when read_whole_number finds a whole number; otherwise both stay as they were.
void apply_remembered_state(App& app, std::string_view section) {
  const IniScope scope{&app.settings, std::string(section)};
  apply_settings(app, scope);
  if (const std::optional<std::uint64_t> seed = read_whole_number(scope, "通道", "seed")) {
    app.channel_number = *seed;
    app.channel_look = ChannelLook::from_channel(*seed);
  }
}

// ---- store ----------------------------------------------------------------------------

std::vector<StoredSetting> current_settings_table(const App& app) {
  const AudioParams& a = app.audio_params;
  const ScenerySettings& sc = app.scenery;
  const RingWaveSettings& rw = app.ring_wave;
  const BreathSettings& br = app.breath;
  const CosmosSettings& co = app.cosmos;
  const FlyingChars& fl = app.flying_chars;

  // Bit i is set for each enabled scenery kind, so kinds {on, off, on} give mask 5.
  std::uint64_t scenery_mask = 0;
  for (std::size_t i = 0; i < sc.kinds.size(); ++i) {
    if (sc.kinds[i]) scenery_mask |= std::uint64_t{1} << i;
  }
  // The custom durations are written with write_fixed to one decimal, with commas between them.
  std::string custom;
  for (std::size_t i = 0; i < br.custom.size(); ++i) {
    if (i) custom += ',';
    custom += write_fixed(br.custom[i], 1);
  }
  // Any pattern index past the built-in patterns is stored under the custom pattern name.
  const std::string_view pattern =
      br.pattern < BREATH_PATTERNS.size() ? BREATH_PATTERNS[br.pattern].name : BREATH_PATTERN_CUSTOM_NAME;

  auto s = [](std::string_view v) { return std::string(v); };
  // The table's order is the order in which the keys are written into the document.
  std::vector<StoredSetting> t{
      {"通道", "seconds", write_whole(app.journey.length)},
      {"通道", "flow", write_fixed(app.flow_speed, 2)},
      {"通道", "seed", std::to_string(app.channel_number)},
      {"通道", "style", s(row_name(STYLE_NAMES, app.style))},
      {"通道", "spin", write_spin(app.spin == 0)},
      {"通道", "pin", write_switch(app.pinned != 0)},
      {"通道", "warp_color", s(row_name(WARP_COLOR_NAMES, app.warp_color))},
      {"通道", "warp_mono", s(row_name(WARP_MONO_NAMES, app.warp_mono))},
      {"通道", "warp_speed", write_fixed(app.warp_speed, 2)},
      {"通道", "warp_swirl", write_percent(app.warp_swirl)},
      {"背景音樂", "enabled", write_switch(a.music_on)},
      {"背景音樂", "mode", s(row_name(MUSIC_MODE_NAMES, a.music_mode))},
      {"背景音樂", "carrier_hz", write_shortest(a.carrier_hz)},
      {"背景音樂", "carrier2_hz", write_shortest(a.carrier2_hz)},
      {"背景音樂", "beat_hz", write_fixed(a.beat_hz, 1)},
      {"背景音樂", "file", a.music_file},
      {"背景音樂", "volume", write_percent(a.music_volume)},
      {"背景音樂", "modulation", s(row_name(MODULATION_NAMES, a.modulation))},
      {"背景音樂", "ambience", join(ambience_names(a.ambience), ",")},
      {"背景音樂", "ambience_volume", write_percent(a.ambience_volume)},
      {"背景音效", "enabled", write_switch(a.effects_on)},
      {"背景音效", "sound", s(row_name(EFFECT_SOUND_NAMES, a.effect_sound))},
      {"背景音效", "interval_sec", write_fixed(a.effect_interval, 1)},
      {"背景音效", "tail", write_fixed(a.tail, 2)},
      {"背景音效", "file", a.effect_file},
      {"背景音效", "volume", write_percent(a.effect_volume)},
      {"背景音效", "end_sound", s(row_name(END_SOUND_NAMES, a.end_sound))},
      {"沿途風光", "enabled", write_switch(sc.enabled)},
      {"沿途風光", "kinds", write_list(scenery_mask, SCENERY_KIND_NAMES)},
      {"沿途風光", "density", write_fixed(sc.density, 2)},
      {"沿途風光", "brightness", write_percent(sc.brightness)},
      {"出口風光", "enabled", write_switch(app.exit_scenery_on != 0)},
      {"出口風光", "file", app.exit_file},
      {"音波", "enabled", write_switch(rw.enabled)},
      {"音波", "shape", s(row_name(RING_WAVE_SHAPE_NAMES, rw.shape))},
      {"音波", "brightness", write_percent(rw.brightness)},
      {"音波", "pulse", write_switch(rw.pulse)},
      {"呼吸練習", "pattern", s(pattern)},
      {"呼吸練習", "custom", custom},
      {"呼吸練習", "minutes", write_shortest(br.minutes)},
      {"呼吸練習", "guide", s(row_name(BREATH_GUIDE_NAMES, br.guide))},
      {"呼吸練習", "chime", write_switch(br.chime)},
      {"呼吸練習", "volume", write_percent(br.volume)},
      {"呼吸練習", "background", s(row_name(BREATH_BACKGROUND_NAMES, br.background))},
      {"呼吸練習", "orb_transparency", write_percent(br.orb_transparency)},
      {"宇宙背景", "enabled", write_switch(co.enabled)},
      {"宇宙背景", "kinds", write_list(co.kinds, COSMOS_KIND_NAMES)},
      {"宇宙背景", "mode", s(row_name(COSMOS_MODE_NAMES, co.mode))},
      {"宇宙背景", "fixed", s(row_name(SCENE_NAMES, co.fixed))},
      {"宇宙背景", "interval_sec", write_whole(co.interval_sec)},
      {"宇宙背景", "brightness", write_percent(co.brightness)},
      {"宇宙背景", "names", write_switch(co.names)},
      {"宇宙背景", "tunnel_transparency", write_percent(co.tunnel_transparency)},
      {"宇宙背景", "breathe", write_switch(co.breathe)},
      {"宇宙背景", "breathe_amount", write_percent(co.breathe_amount)},
      {"扶乩飛字", "enabled", write_switch(fl.enabled)},
      {"扶乩飛字", "orientation", s(row_name(FLY_ORIENTATION_NAMES, fl.orientation))},
      {"扶乩飛字", "direction", s(row_name(FLY_DIRECTION_NAMES, fl.direction))},
      {"扶乩飛字", "path", s(row_name(FLY_PATH_NAMES, fl.path))},
      {"扶乩飛字", "count", write_whole(fl.count)},
      {"扶乩飛字", "speed", write_fixed(fl.speed, 2)},
      {"扶乩飛字", "size", write_fixed(fl.size, 2)},
      {"扶乩飛字", "color", s(row_name(FLY_COLOR_NAMES, fl.color))},
      {"扶乩飛字", "brightness", write_percent(fl.brightness)},
  };
  // Every row is kept and only marked, so a caller can see which value the document would refuse.
  for (StoredSetting& row : t) row.ok = IniDoc::accepts(row.section, row.key, row.value);
  return t;
}

bool store_current_settings(App& app) {
  const std::vector<StoredSetting> table = current_settings_table(app);
  // All or nothing: a document with some of the values would be saved as a
  // state nobody chose.
  if (!std::all_of(table.begin(), table.end(), [](const StoredSetting& row) { return row.ok; })) return false;
  // After the precheck, a failed set does not stop the loop: the keys set before and after it stay
  // written, and only the result reports it.
  bool all = true;
  for (const StoredSetting& row : table) {
    if (!app.settings.set(row.section, row.key, row.value)) all = false;
  }
  return all;
}

void remember_current_state(App& app, double now) {
  // A value the document refuses is not written, nor anything else, and
  // never reported saved. The App keeps using it for this run.
  const bool saved = store_current_settings(app) && app.settings.remember_state() && app.settings.save();
  // The status and time set here are read by save_status_message to choose and time out its
  // message.
  app.save_status = saved ? 1 : 0;
  app.last_save_time = now;
}

void delete_remembered_state(App& app, std::string_view section, double now) {
  // The section is removed in memory first. In screenshot mode nothing is saved and the status is
  // left alone.
  app.settings.remove_section(section);
  if (app.screenshot_mode()) return;
  // A successful save sets no status, so no "已記住" message follows a delete.
  if (!app.settings.save()) {
    // Otherwise the state would come back at the next start without a word.
    app.save_status = 0;
    app.last_save_time = now;
  }
}

// ---- defaults -------------------------------------------------------------------------

// With no document every reader gives its default.
void restore_default_settings(App& app) { apply_settings(app, IniScope{}); }

// ---- texts ----------------------------------------------------------------------------

std::string_view beat_band_letter(float beat) {
  // The bounds are exclusive: 13 gives β, and NaN fails every comparison and also gives β.
  if (beat < 4.0f) return "δ";
  if (beat < 8.0f) return "θ";
  if (beat < 13.0f) return "α";
  return "β";
}

// Music mode 2 shows the carrier only, mode 3 shows the own-file text, and any other mode shows
// the carrier, the band letter and the beat, so a beat of 6 shows θ.
std::string sound_summary_text(const AudioParams& a, const RingWaveSettings& ring) {
  std::vector<std::string> items;
  if (a.music_on) {
    if (a.music_mode == 2) {
      items.push_back("音樂 " + write_shortest(a.carrier_hz) + " Hz");
    } else if (a.music_mode == 3) {
      items.emplace_back("音樂：自備音檔");
    } else {
      items.push_back("音樂 " + write_shortest(a.carrier_hz) + " Hz＋" + std::string(beat_band_letter(a.beat_hz)) +
                      " " + write_fixed(a.beat_hz, 1) + " Hz");
    }
  }
  if (a.ambience != 0) {
    const std::vector<std::string_view> names = ambience_names(a.ambience);
    // Ambience bits that yield no names add no item.
    if (!names.empty()) items.push_back(join(names, "＋"));
  }
  if (a.effects_on) items.emplace_back(row_name(EFFECT_SOUND_NAMES, a.effect_sound));
  if (ring.enabled) items.emplace_back(row_name(RING_WAVE_SHAPE_NAMES, ring.shape));
  // With no items the result is empty, without the leading full-width space.
  if (items.empty()) return {};
  std::string out = "　";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += "・";
    out += items[i];
  }
  return out;
}

// Rounding happens before the split, so 125.6 gives 2 minutes 6 seconds and 59.5 gives 1 minute 0
// seconds.
LengthFields journey_length_fields(float length) {
  const std::uint32_t t = whole_seconds(length);
  return {static_cast<float>(t / 60), static_cast<float>(t % 60)};
}

std::optional<std::size_t> lit_quick_length(float length) {
  const std::uint32_t shown = whole_seconds(length);
  for (std::size_t i = 0; i < QUICK_LENGTHS.size(); ++i) {
    // The rounded length is compared exactly, so 299.6 (shown as 300) lights 5分 at index 1.
    if (static_cast<float>(shown) == QUICK_LENGTHS[i].seconds) return i;
  }
  return std::nullopt;
}

std::string_view journey_run_label(const JourneyClock& j) {
  // The finished check comes first, so a journey at or past its length shows "再走一次" even while
  // running; a zero length with nothing elapsed also shows it.
  if (j.elapsed >= j.length) return "再走一次";
  if (j.running) return "暫停";
  if (j.elapsed > 0.0f) return "繼續";
  return "開始";
}

SaveMessage save_status_message(const App& app, double now) {
  // With no save time there is no message. Success shows for 2.5 s and failure for 6 s; any other
  // status shows nothing.
  if (!app.last_save_time) return {};
  const double age = now - *app.last_save_time;
  if (app.save_status == 1 && age < 2.5) return {"已記住", false};
  if (app.save_status == 0 && age < 6.0) return {"存不進去（資料夾可能唯讀）", true};
  return {};
}

}  // namespace miravel::panel
