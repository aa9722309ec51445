// The quick-preset cards of the sound tab: two rows of six.
#include <cmath>
#include <span>

#include "app/app.h"
#include "panel/panel_sections.h"
#include "panel/panel_state.h"
#include "panel/quick_preset_cards.h"
#include "settings/names.h"
#include "settings/values.h"

namespace miravel::panel {

// Both card lines and the hover come from the one preset, so the hover repeats line1 and the beat
// text; a preset with 852 and 963 gives line1 852＋963 Hz, one with carrier2 0 shows the first
// carrier alone.
QuickPresetCard quick_preset_card(const QuickPreset& p) {
  QuickPresetCard c;
  c.line1 = write_shortest(p.carrier_hz);
  if (p.carrier2_hz != 0.0f) c.line1 += "＋" + write_shortest(p.carrier2_hz);
  c.line1 += " Hz";
  const std::string beat = std::string(beat_band_letter(p.beat_hz)) + " " + write_shortest(p.beat_hz);
  const std::string minutes = write_shortest(p.minutes) + " 分";
  // An ambience row past the name table is shown as 無; line2 then shows the ambience name instead
  // of the beat whenever the row is not 0.
  const std::string_view ambience = p.ambience < AMBIENCE_NAMES.size() ? AMBIENCE_NAMES[p.ambience] : "無";
  c.line2 = p.ambience != 0 ? std::string(ambience) + "・" + minutes : beat + " Hz・" + minutes;
  // A modulation row past the name table leaves the quotes empty in the hover.
  const std::string_view modulation = p.modulation < MODULATION_NAMES.size() ? MODULATION_NAMES[p.modulation] : "";
  c.hover = "音高 " + c.line1 + "、節拍 " + beat + " Hz、波形調制「" + std::string(modulation) + "」、環境聲「" +
            std::string(ambience) + "」、全程 " + minutes;
  return c;
}

// The carriers are compared exactly because applying a preset copies the same floats; the ambience
// is compared as the mask, so a preset without ambience matches only while every ambience is off;
// 20 minutes matches a length between 1199.5 and 1200.5 s.
bool preset_matches(const QuickPreset& p, const AudioParams& a, float journey_length) {
  return a.music_on && (a.music_mode == 0 || a.music_mode == 1) && a.carrier_hz == p.carrier_hz &&
         a.carrier2_hz == p.carrier2_hz && std::fabs(a.beat_hz - p.beat_hz) < 0.01f && a.modulation == p.modulation &&
         a.ambience == quick_preset_ambience_mask(p) && std::fabs(journey_length - p.minutes * 60.0f) < 0.5f;
}

namespace {

constexpr gui::Vec2 PRESET_CARD_SIZE{118.0f, 56.0f};
constexpr CardColors PRESET_CARD_COLORS{gui::rgb(235, 215, 170), gui::rgb(150, 155, 175)};

}  // namespace

// first + count must stay within the twelve table rows; the returned index counts from the table's
// start, not from first.
std::optional<std::size_t> quick_preset_grid(const App& app, std::size_t first, std::size_t count) {
  std::optional<std::size_t> clicked;
  const std::span<const QuickPreset> rows = std::span(QUICK_PRESETS).subspan(first, count);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const QuickPreset& p = rows[i];
    const QuickPresetCard card = quick_preset_card(p);
    const bool selected = preset_matches(p, app.audio_params, app.journey.length);
    const std::string_view lines[] = {card.line1, card.line2};
    // Every card after the first stays on the same line, so one call draws one row.
    if (i) ImGui::SameLine();
    // The preset name is the widget id; the twelve names in the table differ, so no two cards
    // share one.
    if (card_button(p.name, card_label_job(PRESET_CARD_COLORS, p.name, lines, selected), PRESET_CARD_SIZE, selected)) {
      clicked = first + i;
    }
    // Placed right after the card so the tooltip belongs to that card.
    hover_text(card.hover);
  }
  return clicked;
}

// Both rows are drawn every frame; if both report a click, the top row's wins.
std::optional<std::size_t> quick_preset_rows(PanelContext& ctx) {
  const std::optional<std::size_t> top = quick_preset_grid(ctx.app, 0, 6);
  const std::optional<std::size_t> bottom = quick_preset_grid(ctx.app, 6, 6);
  return top ? top : bottom;
}

// The qualified name selects the three-argument version in miravel, which ignores rows past the
// table.
void apply_quick_preset(App& app, std::size_t index) {
  miravel::apply_quick_preset(app.audio_params, app.journey, index);
}

}  // namespace miravel::panel
