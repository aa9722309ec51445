// The sound tab's own sections: the ambience row and cards, and the music
// column beside the visualiser.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "app/app.h"
#include "panel/file_choice.h"
#include "panel/panel_sections.h"
#include "panel/tab_rules.h"
#include "settings/names.h"
#include "settings/values.h"
#include "wave/visualiser.h"

namespace miravel::panel {

namespace {

constexpr float MUSIC_WIDGET_WIDTH = 110.0f;
constexpr float COLUMN_GAP = 18.0f;
constexpr gui::Vec2 AMBIENCE_CARD_SIZE{70.0f, 46.0f};
constexpr gui::Vec2 TONE_CARD_SIZE{52.0f, 40.0f};

// Indexed with the same i as MUSIC_MODE_NAMES in music_mode_row, so it needs at least as many
// entries.
constexpr std::array<std::string_view, 4> MUSIC_MODE_HOVERS{
    "左耳與右耳的音高差「節拍」Hz，要戴耳機才有效果",
    "兩耳同一個音，音量每秒規律起伏「節拍」次，喇叭也可以",
    "單純的持續音，沒有節拍",
    "循環播放自己的音檔（mp3、wav、wma、m4a…）；自備音檔不會出現在示波器與通道音波裡",
};

// A card with a title and one line under it, its second line gold while
// selected and grey otherwise.
bool two_line_card(std::string_view id, std::string_view title, std::string_view line, gui::Vec2 min_size,
                   bool selected, gui::Rgba hint_color) {
  // The card's single hint line; the returned click comes straight from card_button.
  const std::array<std::string_view, 1> lines{line};
  const CardLabelJob job = card_label_job({PANEL_TITLE_COLOR, hint_color}, title, lines, selected);
  return card_button(id, job, min_size, selected);
}

// The checkbox of a section, its text strong and gold; the text toggles too.
void music_mode_row(AudioParams& a) {
  heading_checkbox("##music-on", "背景音樂", a.music_on);
  for (std::size_t i = 0; i < MUSIC_MODE_NAMES.size(); ++i) {
    ImGui::SameLine();
    // The mode buttons share a.music_mode with the beat row's "無" button, so picking pure mode
    // there lights up its button here too.
    if (selectable_button(MUSIC_MODE_NAMES[i], a.music_mode == i)) a.music_mode = i;
    hover_text(MUSIC_MODE_HOVERS[i]);
  }
}

void music_file_row(App& app, gui::Rgba hint_color) {
  AudioParams& a = app.audio_params;
  choose_file_button(app, FileChoiceField::music_file);
  ImGui::SameLine();
  label(chosen_file_label(a.music_file), hint_color);
  // The full path appears only on hover, and only when a file is set.
  if (!a.music_file.empty()) hover_text(a.music_file);
  // Only once the player has tried the file (music on) and could not open it.
  if (app.music_player.failed()) {
    ImGui::SameLine();
    warn("這個檔案播不出來");
  }
}

// The texts of the tone cards and band buttons, built once.
struct ChoiceTexts {
  std::array<std::string, CARRIER_CHOICES.size()> carrier_numbers;
  std::array<std::string, CARRIER_CHOICES.size()> carrier_hovers;
  std::array<std::string, BEAT_BANDS.size()> band_labels;
  std::array<std::string, BEAT_BANDS.size()> band_hovers;
};

const ChoiceTexts& choice_texts() {
  // Built on the first call, then reused every frame, so the number formatting and hover texts are
  // not rebuilt per frame.
  static const ChoiceTexts texts = [] {
    ChoiceTexts t;
    for (std::size_t i = 0; i < CARRIER_CHOICES.size(); ++i) {
      t.carrier_numbers[i] = write_shortest(CARRIER_CHOICES[i]);
      t.carrier_hovers[i] = carrier_card_hover(CARRIER_CHOICES[i]);
    }
    for (std::size_t i = 0; i < BEAT_BANDS.size(); ++i) {
      // Example: a band with letter "A" and name "x" gets the label "A x".
      t.band_labels[i] = std::string(BEAT_BANDS[i].letter) + " " + std::string(BEAT_BANDS[i].name);
      t.band_hovers[i] = beat_band_hover(BEAT_BANDS[i]);
    }
    return t;
  }();
  return texts;
}

void tone_cards_row(AudioParams& a, gui::Rgba hint_color) {
  const ChoiceTexts& texts = choice_texts();
  row_label("頻率");
  for (std::size_t i = 0; i < CARRIER_CHOICES.size(); ++i) {
    ImGui::SameLine();
    const float hz = CARRIER_CHOICES[i];
    const std::string& number = texts.carrier_numbers[i];
    // The shortest number text is both the card's id and its title, with "Hz" under it; whether it
    // shows as selected comes from carrier_card_selected, not from the index.
    if (two_line_card(number, number, "Hz", TONE_CARD_SIZE, carrier_card_selected(a, hz), hint_color)) {
      pick_carrier(a, hz);
    }
    hover_text(texts.carrier_hovers[i]);
  }
}

void tone_fields_row(AudioParams& a) {
  row_label("音高");
  ImGui::SameLine();
  number_field("##carrier", a.carrier_hz, 20.0f, 4000.0f, 1.0f, -1, " Hz", MUSIC_WIDGET_WIDTH);
  ImGui::SameLine();
  label("＋");
  ImGui::SameLine();
  // Unlike the first pitch, this one may go down to 0, which the hover text gives as "not used".
  number_field("##carrier2", a.carrier2_hz, 0.0f, 4000.0f, 1.0f, -1, " Hz", MUSIC_WIDGET_WIDTH);
  hover_text("第二個音高，跟第一個一起響；0 表示不用");
}

void beat_row(AudioParams& a) {
  row_label("節拍");
  ImGui::SameLine();
  if (selectable_button("無", a.music_mode == MUSIC_MODE_PURE)) a.music_mode = MUSIC_MODE_PURE;
  hover_text("純音：沒有節拍");
  const ChoiceTexts& texts = choice_texts();
  // An empty optional never equals i, so no band button shows as selected then.
  const std::optional<std::size_t> band = selected_beat_band(a);
  for (std::size_t i = 0; i < BEAT_BANDS.size(); ++i) {
    ImGui::SameLine();
    if (selectable_button(texts.band_labels[i], band == i)) pick_beat_band(a, i);
    hover_text(texts.band_hovers[i]);
  }
  ImGui::SameLine();
  // One decimal, the settings file's form: a remembered beat comes back as seen.
  DisabledGroup pure(a.music_mode == MUSIC_MODE_PURE);
  number_field("##beat", a.beat_hz, 0.5f, 40.0f, 0.05f, 1, " Hz", MUSIC_WIDGET_WIDTH);
}

void modulation_row(AudioParams& a) {
  row_label("波形調制");
  hover_text("讓音樂的音量慢慢起伏：柔和＝14 秒一次輕輕起伏、呼吸＝4 秒漸強 6 秒漸弱、海浪＝不規則的大起伏");
  for (std::size_t i = 0; i < MODULATION_NAMES.size(); ++i) {
    ImGui::SameLine();
    if (selectable_button(MODULATION_NAMES[i], a.modulation == i)) a.modulation = i;
  }
}

void music_column(App& app, gui::Rgba hint_color) {
  AudioParams& a = app.audio_params;
  music_mode_row(a);
  // File mode replaces the four tone rows with the file row; the volume row follows in every mode.
  if (a.music_mode == MUSIC_MODE_FILE) {
    music_file_row(app, hint_color);
  } else {
    tone_cards_row(a, hint_color);
    tone_fields_row(a);
    beat_row(a);
    modulation_row(a);
  }
  row_label("音樂音量");
  ImGui::SameLine();
  percent_slider("##music-volume", a.music_volume, MUSIC_WIDGET_WIDTH);
}

}  // namespace

void ambience_section(PanelContext& ctx) {
  AudioParams& a = ctx.app.audio_params;
  ImGui::AlignTextToFramePadding();
  strong_label("環境聲", PANEL_TITLE_COLOR);
  ImGui::SameLine();
  label("可以複選，同時隨機出現；可單獨開，也可疊在背景音樂下面", ctx.hint_color, NOTE_TEXT_SIZE);
  ImGui::SameLine();
  // Clears every ambience bit at once.
  if (ImGui::SmallButton("全關")) a.ambience = 0;
  ImGui::SameLine();
  label("音量");
  ImGui::SameLine();
  percent_slider("##ambience-volume", a.ambience_volume, MUSIC_WIDGET_WIDTH);

  // Index 0 gets no card, so bit 0 is never toggled here; example: i = 3 toggles bit 8 by XOR.
  for (std::size_t i = 1; i < AMBIENCE_NAMES.size(); ++i) {
    // The first card (i == 1) starts a new line below the header row.
    if (i > 1) ImGui::SameLine();
    const std::uint32_t bit = 1u << i;
    if (two_line_card(AMBIENCE_NAMES[i], AMBIENCE_NAMES[i], AMBIENCE_NOTES[i], AMBIENCE_CARD_SIZE,
                      (a.ambience & bit) != 0, ctx.hint_color)) {
      a.ambience ^= bit;
    }
    hover_text("按一下開／關，可以同時開好幾種");
  }
}

void music_section(PanelContext& ctx) {
  App& app = ctx.app;
  // Two groups, not child windows: a group takes the size of what it holds,
  // so the auto-sized panel grows and shrinks with the column.
  ImGui::BeginGroup();
  music_column(app, ctx.hint_color);
  ImGui::EndGroup();
  // Puts the visualiser group beside the music column, COLUMN_GAP points to its right.
  ImGui::SameLine(0.0f, COLUMN_GAP);
  ImGui::BeginGroup();
  wave_visualiser(ctx.frame.runner(), PANEL_TITLE_COLOR, ctx.hint_color, app.audio_params, app.ring_wave,
                  app.sound_analyser, app.visualiser_mode);
  ImGui::EndGroup();
}

}  // namespace miravel::panel
