/*
 * Builds the parameter records from the settings sections, one reader per record, each going
 * through an IniScope. Each reader starts from the record's defaults. It then overwrites fields
 * through the read_* helpers, which fall back to a default on missing or bad text and clamp
 * numbers into range. The cosmos and flying-character readers also seed their random states from a
 * wall-clock reading.
 */
#include "settings/readers.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "settings/breath_phase.h"
#include "settings/names.h"
#include "settings/scenes.h"
#include "settings/values.h"

namespace miravel {

namespace {

// Section texts as written in the settings file, the same texts SETTINGS_SCHEMA uses for these
// sections.
constexpr std::string_view MUSIC = "背景音樂";
constexpr std::string_view EFFECTS = "背景音效";
constexpr std::string_view BREATH = "呼吸練習";
constexpr std::string_view COSMOS = "宇宙背景";
constexpr std::string_view SCENERY = "沿途風光";
constexpr std::string_view FLY = "扶乩飛字";
constexpr std::string_view RING = "音波";
constexpr std::string_view CHANNEL = "通道";

// The named BREATH_PATTERNS rows followed by one extra row for the custom pattern, so a stored
// custom name reads as index BREATH_PATTERNS.size().
constexpr auto BREATH_PATTERN_CHOICES = [] {
  std::array<std::string_view, BREATH_PATTERNS.size() + 1> rows{};
  for (std::size_t i = 0; i < BREATH_PATTERNS.size(); ++i) rows[i] = BREATH_PATTERNS[i].name;
  rows[BREATH_PATTERNS.size()] = BREATH_PATTERN_CUSTOM_NAME;
  return rows;
}();
// Stops the build if the custom row's index and BREATH_PATTERN_CUSTOM drift apart, since
// read_choice returns the row index.
static_assert(BREATH_PATTERN_CHOICES.size() == BREATH_PATTERN_CUSTOM + 1);

}  // namespace

std::int64_t wall_clock_nanoseconds() {
  auto d = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

std::uint64_t cosmos_seed_state(std::int64_t ns) {
  // A negative reading falls back to 7. Otherwise ns+1 keeps a reading of 0 from giving state 0,
  // which xorshift never leaves.
  std::uint64_t x = ns < 0 ? 7u : static_cast<std::uint64_t>(ns) + 1u;
  // The shifts by 13 and 17 carry the fast-changing low clock bits up toward the top 24 bits that
  // unit_from_state reads for seed_a.
  return xorshift64_step(x);
}

// Same rule as the cosmos seed, with fallback 11 and no xorshift step; the raw state is returned.
std::uint64_t flying_chars_seed_state(std::int64_t ns) { return ns < 0 ? 11u : static_cast<std::uint64_t>(ns) + 1u; }

AudioParams read_audio_settings(const IniScope& s) {
  AudioParams p;  // the breathing fields keep their starting values
  p.music_on = read_switch_off_default(s, MUSIC, "enabled");
  p.music_mode = read_choice(s, MUSIC, "mode", MUSIC_MODE_NAMES, 0);
  // The second carrier may go down to 0, unlike the first. For example, "10000" reads as 4000, and
  // unparsable text reads as 963.
  p.carrier_hz = read_number(s, MUSIC, "carrier_hz", 852.0f, 20.0f, 4000.0f);
  p.carrier2_hz = read_number(s, MUSIC, "carrier2_hz", 963.0f, 0.0f, 4000.0f);
  p.beat_hz = read_number(s, MUSIC, "beat_hz", 6.0f, 0.5f, 40.0f);
  // The file stores percent: "30" becomes 0.30.
  p.music_volume = read_percent(s, MUSIC, "volume", 0.30f);
  p.music_file = read_text(s, MUSIC, "file");
  p.modulation = read_choice(s, MUSIC, "modulation", MODULATION_NAMES, 0);
  // Ambience is assigned only when the key exists; otherwise it stays 0. 0x7FE keeps bits 1..10:
  // "雨聲,無" gives bits 3 and 0 (0x9), masked to 0x8.
  if (auto text = s.get(MUSIC, "ambience"))
    p.ambience = static_cast<std::uint32_t>(list_mask(*text, AMBIENCE_NAMES) & 0x7FEu);
  p.ambience_volume = read_percent(s, MUSIC, "ambience_volume", 0.35f);
  p.effects_on = read_switch_off_default(s, EFFECTS, "enabled");
  p.effect_sound = read_choice(s, EFFECTS, "sound", EFFECT_SOUND_NAMES, 0);
  p.effect_interval = read_number(s, EFFECTS, "interval_sec", 10.0f, 0.5f, 3600.0f);
  p.tail = read_number(s, EFFECTS, "tail", 1.0f, 0.2f, 4.0f);
  p.effect_volume = read_percent(s, EFFECTS, "volume", 0.5f);
  p.effect_file = read_text(s, EFFECTS, "file");
  // A missing or unknown end sound gives row 1, 頌缽.
  p.end_sound = read_choice(s, EFFECTS, "end_sound", END_SOUND_NAMES, 1);
  return p;
}

BreathSettings read_breath_settings(const IniScope& s) {
  BreathSettings b;
  b.pattern = read_choice(s, BREATH, "pattern", BREATH_PATTERN_CHOICES, 0);
  // Needs exactly four numbers; unparsable words are skipped. n keeps counting past four so that
  // too many values are refused. "4,x,2,6,0" counts 4 and is accepted; "4,2,6" counts 3 and keeps
  // the defaults.
  if (auto text = s.get(BREATH, "custom")) {
    std::array<float, 4> v{};
    std::size_t n = 0;
    std::size_t pos = 0;
    while (auto x = next_list_float(*text, pos)) {
      if (n < 4) v[n] = *x;
      ++n;
    }
    if (n == 4) {
      // Inhale and exhale are at least 1 second, while the holds may be 0; every phase is capped
      // at 20.
      b.custom = {std::clamp(v[0], 1.0f, 20.0f), std::clamp(v[1], 0.0f, 20.0f), std::clamp(v[2], 1.0f, 20.0f),
                  std::clamp(v[3], 0.0f, 20.0f)};
    }
  }
  b.minutes = read_number(s, BREATH, "minutes", 5.0f, 0.0f, 120.0f);
  b.guide = read_choice(s, BREATH, "guide", BREATH_GUIDE_NAMES, 0);
  b.chime = read_switch_on_default(s, BREATH, "chime");
  b.volume = read_percent(s, BREATH, "volume", 0.5f);
  // The default, row 2, is BREATH_BACKGROUND_BLEND.
  b.background = read_choice(s, BREATH, "background", BREATH_BACKGROUND_NAMES, 2);
  b.orb_transparency = read_percent(s, BREATH, "orb_transparency", 0.0f);
  return b;
}

CosmosSettings read_cosmos_settings(const IniScope& s) {
  CosmosSettings c;
  // The state must be seeded before seed_a is drawn from it. unit_from_state gives [0, 1), scaled
  // to [0, 100). seed_b is not set here and keeps its default.
  c.rng_state = cosmos_seed_state(wall_clock_nanoseconds());
  c.seed_a = unit_from_state(c.rng_state) * 100.0f;
  c.enabled = read_switch_off_default(s, COSMOS, "enabled");
  // Without the key, kinds stays at 0x3FF (all ten). With it, only the listed known names are set,
  // so an empty value gives 0.
  if (auto text = s.get(COSMOS, "kinds")) c.kinds = static_cast<std::uint32_t>(list_mask(*text, COSMOS_KIND_NAMES));
  c.mode = read_choice(s, COSMOS, "mode", COSMOS_MODE_NAMES, 0);
  // Reads scene names, so the index is the scene number; the default 7 applies when the name is
  // missing or unknown.
  c.fixed = read_choice(s, COSMOS, "fixed", SCENE_NAMES, 7);
  c.interval_sec = read_number(s, COSMOS, "interval_sec", 45.0f, 10.0f, 600.0f);
  c.brightness = read_percent(s, COSMOS, "brightness", 0.85f);
  c.names = read_switch_on_default(s, COSMOS, "names");
  c.tunnel_transparency = read_percent(s, COSMOS, "tunnel_transparency", 0.0f);
  c.breathe = read_switch_on_default(s, COSMOS, "breathe");
  c.breathe_amount = read_percent(s, COSMOS, "breathe_amount", 0.6f);
  return c;
}

ScenerySettings read_scenery_settings(const IniScope& s) {
  ScenerySettings sc;
  sc.enabled = read_switch_off_default(s, SCENERY, "enabled");
  if (auto text = s.get(SCENERY, "kinds")) {
    std::uint64_t mask = list_mask(*text, SCENERY_KIND_NAMES);
    // Bit i becomes kinds[i]. Once the key exists, any kind not listed turns false.
    for (std::size_t i = 0; i < sc.kinds.size(); ++i) sc.kinds[i] = (mask >> i) & 1u;
  }
  sc.density = read_number(s, SCENERY, "density", 1.0f, 0.25f, 2.5f);
  sc.brightness = read_percent(s, SCENERY, "brightness", 0.7f);
  return sc;
}

FlyingChars read_flying_chars_settings(const IniScope& s) {
  FlyingChars f;
  // The flying characters get their own clock-seeded xorshift state, read later by spawn and
  // update.
  f.rng_state = flying_chars_seed_state(wall_clock_nanoseconds());
  f.enabled = read_switch_off_default(s, FLY, "enabled");
  f.orientation = read_choice(s, FLY, "orientation", FLY_ORIENTATION_NAMES, 0);
  f.direction = read_choice(s, FLY, "direction", FLY_DIRECTION_NAMES, 0);
  f.path = read_choice(s, FLY, "path", FLY_PATH_NAMES, 0);
  f.count = read_number(s, FLY, "count", 24.0f, 3.0f, 120.0f);
  f.speed = read_number(s, FLY, "speed", 1.0f, 0.1f, 5.0f);
  f.size = read_number(s, FLY, "size", 1.0f, 0.3f, 3.0f);
  f.color = read_choice(s, FLY, "color", FLY_COLOR_NAMES, 0);
  f.brightness = read_percent(s, FLY, "brightness", 0.85f);
  return f;
}

RingWaveSettings read_ring_wave_settings(const IniScope& s) {
  RingWaveSettings r;
  r.enabled = read_switch_off_default(s, RING, "enabled");
  r.shape = read_choice(s, RING, "shape", RING_WAVE_SHAPE_NAMES, 0);
  r.brightness = read_percent(s, RING, "brightness", 0.7f);
  r.pulse = read_switch_on_default(s, RING, "pulse");
  return r;
}

WarpSettings read_warp_settings(const IniScope& s) {
  WarpSettings w;
  // Only the warp_ keys of 通道 are read here; the other channel keys are read elsewhere.
  w.color = read_choice(s, CHANNEL, "warp_color", WARP_COLOR_NAMES, 0);
  // The index is a WARP_MONO_COLORS row, matched by colour name.
  w.mono = read_choice(s, CHANNEL, "warp_mono", WARP_MONO_NAMES, 0);
  w.speed = read_number(s, CHANNEL, "warp_speed", 1.5f, 0.0f, 5.0f);
  w.swirl = read_percent(s, CHANNEL, "warp_swirl", 0.0f);
  return w;
}

}  // namespace miravel
