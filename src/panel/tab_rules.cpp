/*
 * Keeps the sound, breathing and cosmos tabs' decisions apart from drawing: selection tests
 * compare the stored settings with table values, click handlers write those values back, and the
 * hover and summary texts are built from the same tables. The two cosmos text tables are built on
 * first call and kept in function statics, so later calls return the same arrays.
 */
#include "panel/tab_rules.h"

#include <algorithm>
#include <cmath>

#include "breath/breath_coupling.h"
#include "breath/breath_plan.h"
#include "breath/breath_texts.h"
#include "cosmos/rotation.h"
#include "panel/panel_state.h"
#include "settings/breath_phase.h"
#include "settings/scenes.h"
#include "settings/values.h"

namespace miravel::panel {

// ---- 背景聲音 -------------------------------------------------------------------------

bool carrier_card_selected(const AudioParams& a, float hz) { return a.carrier_hz == hz && a.carrier2_hz == 0.0f; }

// Clearing the second carrier makes carrier_card_selected true for the clicked card at once.
void pick_carrier(AudioParams& a, float hz) {
  a.carrier_hz = hz;
  a.carrier2_hz = 0.0f;
  a.music_on = true;
}

// The beat is mapped to its band letter and the row with that letter is returned; a letter
// matching no row gives none.
std::optional<std::size_t> selected_beat_band(const AudioParams& a) {
  if (a.music_mode != 0 && a.music_mode != 1) return std::nullopt;
  const std::string_view letter = beat_band_letter(a.beat_hz);
  for (std::size_t i = 0; i < BEAT_BANDS.size(); ++i) {
    if (BEAT_BANDS[i].letter == letter) return i;
  }
  return std::nullopt;
}

void pick_beat_band(AudioParams& a, std::size_t row) {
  a.beat_hz = BEAT_BANDS[row].beat_hz;
  // Only 純音 is switched; 等時音 and 檔案 keep their mode.
  if (a.music_mode == MUSIC_MODE_PURE) a.music_mode = 0;
}

std::string beat_band_hover(const BeatBand& band) {
  return std::string(band.name) + "頻段 " + std::string(band.range) + "，按一下設成 " + write_shortest(band.beat_hz) +
         " Hz";
}

std::string carrier_card_hover(float hz) { return "音高改成 " + write_shortest(hz) + " Hz（第二個音高清成 0）"; }

// ---- 呼吸練習 -------------------------------------------------------------------------

std::string breath_length_button_text(float minutes) {
  // Zero or a negative length reads 不限.
  return minutes > 0.0f ? format_trim_zero(minutes) + " 分" : std::string("不限");
}

bool breath_length_selected(float stored, float choice) { return std::abs(stored - choice) < 0.01f; }

std::string breath_length_summary(const BreathSettings& b) {
  // The cycle is the sum of the four phase durations with negatives counted as 0, at least 1 s;
  // durations 4, 4, 4, 4 give a 16 s cycle.
  const std::array<float, 4> d = breath_durations(b);
  float cycle = 0.0f;
  for (float v : d) cycle += std::max(v, 0.0f);
  cycle = std::max(cycle, 1.0f);
  const std::string head = "一次 " + format_trim_zero(cycle) + " 秒，";
  const BreathCyclePlan plan = breath_cycle_plan(d, b.minutes);
  // Without a limit the plan gives no count, so the text asks for a manual end.
  if (!plan.limited) return head + "自己按結束";
  return head + "約 " + std::to_string(plan.cycles) + " 次呼吸";
}

// ---- 宇宙背景 -------------------------------------------------------------------------

const std::array<std::string, 10>& cosmos_kind_hover_texts() {
  // Scenes whose kind falls outside 0..9 are skipped; the separator goes only between names of the
  // same kind.
  static const std::array<std::string, 10> texts = [] {
    std::array<std::string, 10> t;
    for (const Scene& s : SCENES) {
      if (s.kind < 0 || s.kind >= static_cast<std::int64_t>(t.size())) continue;
      std::string& text = t[static_cast<std::size_t>(s.kind)];
      if (!text.empty()) text += "、";
      text += s.chinese;
    }
    return t;
  }();
  return texts;
}

const std::array<std::string, 26>& cosmos_scene_entries() {
  static const std::array<std::string, 26> entries = [] {
    std::array<std::string, 26> e;
    // Slot i holds scene i's caption in table order.
    for (std::size_t i = 0; i < SCENES.size(); ++i) e[i] = scene_caption_text(i);
    return e;
  }();
  return entries;
}

bool press_next_scene(CosmosSettings& s) {
  // A fade of 0 or more means a crossfade is under way; the press is refused so a second crossfade
  // cannot start over it.
  if (s.fade >= 0.0f) return false;
  s.next = cosmos::next_scene(s);
  start_scene_crossfade(s);
  return true;
}

std::string cosmos_now_text(const CosmosSettings& s) {
  // From fade 0.5 the incoming scene is named; the index is clamped to the last scene.
  const std::uint64_t shown = s.fade >= 0.5f ? s.next : s.current;
  return "現在：" + std::string(SCENES[std::min<std::uint64_t>(shown, SCENES.size() - 1)].chinese);
}

}  // namespace miravel::panel
