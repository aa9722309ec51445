// What the control panel does to the App and the settings document, run on a
// plain App (no window).
#include "panel/panel_state.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "app/app.h"
#include "settings/schema.h"

namespace miravel::panel {
namespace {

// Builds a document in memory from literal text by splitting it into lines first, so tests can
// hand-write sections without touching any file.
IniDoc doc_of(std::string_view text) { return IniDoc::from_lines(IniDoc::split_lines(text)); }

// ---- rows ---------------------------------------------------------------------------

TEST(PanelRows, RowTextsNewestFirst) {
  // Four state sections in file order. The last one, "狀態 2025", holds seconds=abc. The one named
  // "狀態 狀態 …" still gets a date label. Its music flag is "true" rather than "1", so it earns no 音樂
  // tag. The third section sets every tag except music, with a style name the program does not
  // know.
  const IniDoc doc = doc_of(
      "[狀態 2025-03-07 21:05:09]\n通道.style=星雲\n通道.spin=右旋\n通道.seconds=300\n通道.seed=123456\n"
      "背景音樂.enabled=1\n"
      "[狀態 狀態 2025-01-02 03:04:05]\n通道.seconds=3599\n背景音樂.enabled=true\n"
      "[狀態 2025-01-03 00:00:00]\n通道.seconds=3600\n通道.style=未知\n背景音效.enabled=1\n沿途風光.enabled=1\n"
      "出口風光.enabled=1\n音波.enabled=1\n宇宙背景.enabled=1\n扶乩飛字.enabled=1\n"
      "[狀態 2025]\n通道.seconds=abc\n");
  const std::vector<RememberedStateRow> rows = remembered_state_rows(doc);
  // Every section starting with 狀態 counts, even the doubled name, so four rows come back.
  ASSERT_EQ(rows.size(), 4u);
  // Newest first means reverse file order, so the last section comes first. A name with no date or
  // time gives an empty label, leaving the row to start with the full-width space. Its seconds of
  // abc reads as 0:00.
  EXPECT_EQ(rows[0].section, "狀態 2025");
  EXPECT_EQ(rows[0].row_text, "　・・全程 0:00・#");
  EXPECT_EQ(rows[1].section, "狀態 2025-01-03 00:00:00");
  // 3600 seconds is shown as 1:00:00, an hour field appearing only from this length up. The tags
  // follow in table order after the seed, and the unknown style is shown as written.
  EXPECT_EQ(rows[1].row_text, "01-03 00:00:00　未知・・全程 1:00:00・#・音效・風光・出口・音波・宇宙・飛字");
  EXPECT_EQ(rows[2].row_text, "01-02 03:04:05　・・全程 59:59・#");
  // The first section: 300 seconds is 5:00, the seed follows the #, and enabled=1 adds the 音樂 tag.
  EXPECT_EQ(rows[3].row_text, "03-07 21:05:09　星雲・右旋・全程 5:00・#123456・音樂");
  // A document with no sections yields no rows rather than a placeholder.
  EXPECT_TRUE(remembered_state_rows(IniDoc{}).empty());
}

// The rows as they were first built: eleven IniDoc::get scans per state.
// The one-pass build must give the same texts.
using RowTexts = std::vector<std::pair<std::string, std::string>>;

// Flattens rows to (section, text) pairs so a whole list can be compared in one assertion against
// the reference below.
RowTexts texts_of(const std::vector<RememberedStateRow>& rows) {
  RowTexts out;
  for (const RememberedStateRow& r : rows) out.emplace_back(r.section, r.row_text);
  return out;
}

// Reference build: for each state, newest first, it asks the document for each key separately and
// joins label, style, spin, clock, seed and the tags in the same order the real rows use.
RowTexts rows_by_key_scans(const IniDoc& doc) {
  // The table's order is the order tags appear in a row text. The one-pass build must use the same
  // order, or the comparison fails even when the same tags are present.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> TAGS{{
      {"背景音樂", "音樂"},
      {"背景音效", "音效"},
      {"沿途風光", "風光"},
      {"出口風光", "出口"},
      {"音波", "音波"},
      {"宇宙背景", "宇宙"},
      {"扶乩飛字", "飛字"},
  }};
  const std::vector<std::string> names = doc.state_sections();
  RowTexts rows;
  // Walking the names from the back gives the newest-first order, matching rows[0] being the last
  // section in the file.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string& s = *it;
    // An absent key is passed on as nullptr, which the clock text turns into 0:00, the same as an
    // unreadable value.
    const std::optional<std::string> seconds = doc.get(s, "通道.seconds");
    std::string text =
        state_label(s) + "　" + doc.get(s, "通道.style").value_or("") + "・" + doc.get(s, "通道.spin").value_or("") +
        "・全程 " + clock_text_of_setting(seconds ? &*seconds : nullptr) + "・#" + doc.get(s, "通道.seed").value_or("");
    for (const auto& [section, tag] : TAGS) {
      // Only a value read as exactly "1" adds a tag; "true" or "0" add nothing. The edited case "
      // 1" still counts, because the read value has its surrounding spaces removed.
      if (doc.get(s, std::string(section) + ".enabled") == std::optional<std::string>("1"))
        text += "・" + std::string(tag);
    }
    rows.emplace_back(s, std::move(text));
  }
  return rows;
}

// Checks that the one-pass row build matches the per-key reference, first on files the program
// writes itself and then on hand-edited ones.
TEST(PanelRows, OnePassGivesTheRowsOfTheKeyScans) {
  // A settings file as the program writes it: the ordinary sections and
  // states remembered from them.
  App app;
  // Fifteen states, each made different by taking i modulo 2, 3, 4, 5 and 7, so the tag
  // combinations vary across rows.
  for (int i = 0; i < 15; ++i) {
    app.channel_number = 100000 + 7919 * i;
    app.style = i % 7;
    app.spin = i % 2;
    // Lengths carry a fractional part, for example i = 1 gives 120.4, so the clock text's rounding
    // takes part in the comparison.
    app.journey.length = 60.0f * (i + 1) + 0.4f * i;
    app.audio_params.music_on = i % 2 == 0;
    app.audio_params.effects_on = i % 3 == 0;
    app.scenery.enabled = i % 4 == 0;
    app.exit_scenery_on = i % 5 == 0;
    app.ring_wave.enabled = i % 2 == 1;
    app.cosmos.enabled = i % 3 == 1;
    app.flying_chars.enabled = i > 10;
    ASSERT_TRUE(store_current_settings(app));
    // Distinct names from 狀態 2025-02-10 to 2025-02-24, so every remember adds a new state.
    ASSERT_TRUE(app.settings.remember_state_named("狀態 2025-02-" + std::to_string(10 + i) + " 08:00:00"));
  }
  const std::vector<RememberedStateRow> written = remembered_state_rows(app.settings);
  ASSERT_EQ(written.size(), 15u);
  // Both builds must agree on every section name and text, in order.
  EXPECT_EQ(texts_of(written), rows_by_key_scans(app.settings));

  // Hand edits: keys before any section (read when a state lacks them), a
  // state named twice (its first section is read for both), a key given
  // twice, spaces and comments, a state without keys, a section holding
  // 狀態 in its name but not at the start, and a header-like key line.
  std::vector<std::string> lines = app.settings.lines();
  // Lines placed ahead of the first header belong to no section. A state without its own style,
  // seed or 音波 key shows these values instead, as edited[0] and edited[1] prove.
  lines.insert(lines.begin(), {"; hand-made", "通道.seed = 77", "音波.enabled=1", "通道.style=塔羅"});
  for (std::string_view l : {"[狀態 2026-01-01 00:00:00]",
                             "  通道.seconds = 3599.6 ",
                             "通道.seconds=1",
                             "#通道.style=水墨",
                             "通道.style=曲速",
                             "背景音效.enabled=1",
                             "音波.enabled=0",
                             "[ 狀態 2026-01-02 00:00:00 ]",
                             "[x=狀態 y]",
                             "通道.spin=左旋",
                             "[狀態 2026-01-01 00:00:00]",
                             "通道.seed=5",
                             "[狀態 空]",
                             "",
                             "[舊 狀態 2026]",
                             "通道.seconds=10",
                             "[狀態 2026-01-03]",
                             "[通道]=9",
                             "通道.seconds=-1",
                             "宇宙背景.enabled=true",
                             "扶乩飛字.enabled= 1"})
    lines.emplace_back(l);
  const IniDoc doc = IniDoc::from_lines(std::move(lines));
  const std::vector<RememberedStateRow> edited = remembered_state_rows(doc);
  // The hand edits add five states: 2026-01-01 twice, the bracket-padded 2026-01-02, 空 and
  // 2026-01-03. "[x=狀態 y]" and "[舊 狀態 2026]" do not start with 狀態 and are not counted, so the
  // total is 15 + 5 = 20.
  ASSERT_EQ(edited.size(), 20u);
  EXPECT_EQ(texts_of(edited), rows_by_key_scans(doc));
  // Newest is 2026-01-03, whose label has only the date. Its seconds of -1 reads as 0:00. Style
  // 塔羅, seed 77 and 音波 come from the keys before any section, "true" adds no 宇宙, and "= 1" adds
  // 飛字. 飛字 appears only because "[通道]=9" is read as a key line and not a new header.
  EXPECT_EQ(edited[0].row_text, "01-03　塔羅・・全程 0:00・#77・音波・飛字");
  // 空 has no keys and no date, so its row is an empty label followed by the values from before the
  // first section.
  EXPECT_EQ(edited[1].row_text, "　塔羅・・全程 0:00・#77・音波");
  // edited[2] is the second 2026-01-01 and edited[4] the first. Both read the first section with
  // that name, so their texts are equal.
  EXPECT_EQ(edited[2].row_text, edited[4].row_text);
}

// A stored seconds value becomes clock text by rounding to whole seconds. Text that is not a
// number, a negative value, NaN or an absent key gives 0:00, and very large values stop at one
// ceiling.
TEST(PanelRows, ClockTexts) {
  struct Case {
    const char* stored;  // nullptr: absent
    const char* text;
  };
  // Worked rounding: 299.6 rounds to 300 and shows 5:00, 59.4 rounds to 59, and 0.5 rounds up to 1
  // second. The ceiling 1193046:28:15 is 1193046 × 3600 + 28 × 60 + 15 = 4294967295 seconds, the
  // largest 32-bit unsigned value.
  const Case cases[] = {{"3599", "59:59"}, {"3600", "1:00:00"},   {"299.6", "5:00"},        {"59.4", "0:59"},
                        {"0.5", "0:01"},   {"abc", "0:00"},       {"-20", "0:00"},          {"nan", "0:00"},
                        {nullptr, "0:00"}, {"86400", "24:00:00"}, {"1e30", "1193046:28:15"}};
  for (const Case& c : cases) {
    const std::string s = c.stored ? c.stored : "";
    // The pointer is null only for the absent case; any other case passes the address of a local
    // copy.
    EXPECT_EQ(clock_text_of_setting(c.stored ? &s : nullptr), c.text) << (c.stored ? c.stored : "absent");
  }
  EXPECT_EQ(clock_text(95.0f), "1:35");
  // Infinity reaches the same ceiling text as 1e30.
  EXPECT_EQ(clock_text(std::numeric_limits<float>::infinity()), "1193046:28:15");
}

// The journey row's fields never show 60 seconds: they come from the whole
// seconds of the length. The quick length lit is the one they show.
TEST(PanelTexts, JourneyLengthFields) {
  // Minutes and seconds come from one rounded count of whole seconds. 3599.7 rounds to 3600 and
  // shows 60 min 0 s, not 59 min 60 s. 299.4 rounds to 299, giving 4 min 59 s.
  struct Case {
    float length;
    float minutes, seconds;
    // A quick length is lit only when the rounded length equals it. 59.5 rounds to 60 and lights
    // 1分, 299.4 lights nothing, and 86400 gives 1440 minutes with no button lit.
    std::string_view lit;  // empty: none
  };
  const Case cases[] = {{300.0f, 5, 0, "5分"}, {299.6f, 5, 0, "5分"},    {299.4f, 4, 59, ""},
                        {59.4f, 0, 59, ""},    {59.5f, 1, 0, "1分"},     {90.0f, 1, 30, ""},
                        {5.0f, 0, 5, ""},      {86400.0f, 1440, 0, ""},  {-3.0f, 0, 0, ""},
                        {NAN, 0, 0, ""},       {3599.7f, 60, 0, "60分"}, {3599.5f, 60, 0, "60分"}};
  for (const Case& c : cases) {
    const LengthFields f = journey_length_fields(c.length);
    EXPECT_EQ(f.minutes, c.minutes) << c.length;
    EXPECT_EQ(f.seconds, c.seconds) << c.length;
    const std::optional<std::size_t> lit = lit_quick_length(c.length);
    // An index comes back rather than a label, so the test turns it into the label from
    // QUICK_LENGTHS, with an empty view meaning none.
    EXPECT_EQ(lit ? QUICK_LENGTHS[*lit].label : std::string_view(), c.lit) << c.length;
  }
}

// ---- store ----------------------------------------------------------------------------

constexpr std::string_view DEFAULT_DOCUMENT =
    "[通道]\r\nseconds=300\r\nflow=1.00\r\nseed=123456\r\nstyle=星雲\r\nspin=右旋\r\npin=0\r\n"
    "warp_color=隨編號\r\nwarp_mono=紅\r\nwarp_speed=1.50\r\nwarp_swirl=0\r\n\r\n"
    "[背景音樂]\r\nenabled=0\r\nmode=雙耳節拍\r\ncarrier_hz=852\r\ncarrier2_hz=963\r\nbeat_hz=6.0\r\nfile=\r\n"
    "volume=30\r\nmodulation=關閉\r\nambience=\r\nambience_volume=35\r\n\r\n"
    "[背景音效]\r\nenabled=0\r\nsound=木魚\r\ninterval_sec=10.0\r\ntail=1.00\r\nfile=\r\nvolume=50\r\n"
    "end_sound=頌缽\r\n\r\n"
    "[沿途風光]\r\nenabled=0\r\nkinds=太極八卦,生命之花,梅塔特隆立方體,六芒星,蓮花,流光\r\ndensity=1.00\r\n"
    "brightness=70\r\n\r\n"
    "[出口風光]\r\nenabled=0\r\nfile=\r\n\r\n"
    "[音波]\r\nenabled=0\r\nshape=環形音波\r\nbrightness=70\r\npulse=1\r\n\r\n"
    "[呼吸練習]\r\npattern=4-6 呼吸\r\ncustom=4.0,2.0,6.0,0.0\r\nminutes=5\r\nguide=音調＋氣息\r\nchime=1\r\n"
    "volume=50\r\nbackground=融入通道\r\norb_transparency=0\r\n\r\n"
    "[宇宙背景]\r\nenabled=0\r\nkinds=太陽,行星,地球與月球,系外行星,小行星與流星,銀河,星雲,銀河外星系,星系團與深空,黑洞\r\n"
    "mode=有序\r\nfixed=木星\r\ninterval_sec=45\r\nbrightness=85\r\nnames=1\r\ntunnel_transparency=0\r\n"
    "breathe=1\r\nbreathe_amount=60\r\n\r\n"
    "[扶乩飛字]\r\nenabled=0\r\norientation=正立\r\ndirection=遠→近\r\npath=直飛\r\ncount=24\r\nspeed=1.00\r\n"
    "size=1.00\r\ncolor=金色\r\nbrightness=85\r\n";

// A default App with channel 123456 must serialize to exactly the document above: CRLF endings, a
// blank line between sections, and every key in schema order.
TEST(PanelStore, FreshDocumentHoldsEveryKeyInSchemaOrder) {
  App app;
  app.channel_number = 123456;
  ASSERT_TRUE(store_current_settings(app));
  EXPECT_EQ(app.settings.serialized(), DEFAULT_DOCUMENT);

  // The table follows the schema key by key.
  const std::vector<StoredSetting> table = current_settings_table(app);
  // One table entry for each schema key, no more and no fewer, in the same nested order the loop
  // below walks.
  ASSERT_EQ(table.size(), SETTINGS_SCHEMA_KEY_COUNT);
  std::size_t i = 0;
  for (const SchemaSection& s : SETTINGS_SCHEMA) {
    for (std::string_view key : s.keys) {
      EXPECT_EQ(table[i].section, s.section);
      EXPECT_EQ(table[i].key, key);
      ++i;
    }
  }

  // Remembering adds the state: 147 lines; a second store changes nothing.
  app.settings.remember_state();
  const std::string once = app.settings.serialized();
  std::size_t lines = 0;
  // Counts LF characters, so the final line's ending is counted as well.
  for (char c : once) lines += c == '\n';
  EXPECT_EQ(lines, 147u);
  ASSERT_TRUE(store_current_settings(app));
  app.settings.remember_state();
  // Storing unchanged values and remembering again leaves the serialized text identical byte for
  // byte.
  EXPECT_EQ(app.settings.serialized(), once);
}

// Each App value in the chosen case must reach the document in its written form: names instead of
// indices, percentages, and set rounding per key.
TEST(PanelStore, EveryWrittenForm) {
  App app;
  // 299.6 seconds is written as the rounded whole number 300.
  app.journey.length = 299.6f;
  // flow and swirl share 0.125, but flow is written with two decimals as 0.13, while swirl is
  // written as a percentage rounded to 13.
  app.flow_speed = 0.125f;
  app.channel_number = 5000000;
  app.style = 6;
  app.spin = 0;
  app.pinned = 1;
  app.warp_color = 2;
  app.warp_mono = 7;
  app.warp_swirl = 0.125f;
  app.audio_params.music_on = true;
  app.audio_params.music_mode = 3;
  app.audio_params.carrier_hz = 528.5f;
  app.audio_params.carrier2_hz = 0.0f;
  app.audio_params.beat_hz = 7.96f;
  // Backslashes, % and # must come back verbatim. This proves the value passes through no format
  // string and that a # inside a value is not read as a comment.
  app.audio_params.music_file = "C:\\音樂\\a%s##.mp3";
  app.audio_params.modulation = 3;
  app.audio_params.ambience = 0b10001000;  // 雨聲, 打雷
  app.audio_params.effect_sound = 3;
  app.audio_params.end_sound = 0;
  // With every scenery kind off, the kinds key is written as an empty list, not left out; cosmos
  // kinds of 0 below behaves the same way.
  app.scenery.kinds = {false, false, false, false, false, false};
  app.exit_scenery_on = 1;
  app.exit_file = "終點 1.webp";
  app.breath.pattern = 7;
  app.breath.custom = {4.25f, 0.0f, 6.0f, 1.5f};
  // The expected written forms are 4.25 → 4.3, 7.96 → 8.0, 45.5 → 46 and 3.0 → 3. Each key has its
  // own number of decimals, rounded half up.
  app.breath.minutes = 7.5f;
  app.cosmos.kinds = 0;
  app.cosmos.fixed = 0;
  app.cosmos.interval_sec = 45.5f;
  app.flying_chars.count = 3.0f;
  app.flying_chars.direction = 1;
  struct Expect {
    std::string_view section, key, value;
  };
  const Expect want[] = {
      {"通道", "seconds", "300"},
      {"通道", "flow", "0.13"},
      {"通道", "seed", "5000000"},
      {"通道", "style", "曲速"},
      {"通道", "spin", "左旋"},
      {"通道", "pin", "1"},
      {"通道", "warp_color", "單色"},
      {"通道", "warp_mono", "粉"},
      {"通道", "warp_swirl", "13"},
      {"背景音樂", "enabled", "1"},
      {"背景音樂", "mode", "檔案"},
      {"背景音樂", "carrier_hz", "528.5"},
      {"背景音樂", "carrier2_hz", "0"},
      {"背景音樂", "beat_hz", "8.0"},
      {"背景音樂", "file", "C:\\音樂\\a%s##.mp3"},
      {"背景音樂", "modulation", "海浪"},
      {"背景音樂", "ambience", "雨聲,打雷"},
      {"背景音效", "sound", "檔案"},
      {"背景音效", "end_sound", "不敲"},
      {"沿途風光", "kinds", ""},
      {"出口風光", "enabled", "1"},
      {"出口風光", "file", "終點 1.webp"},
      {"呼吸練習", "pattern", "自訂"},
      {"呼吸練習", "custom", "4.3,0.0,6.0,1.5"},
      {"呼吸練習", "minutes", "7.5"},
      {"宇宙背景", "kinds", ""},
      {"宇宙背景", "fixed", "星空"},
      {"宇宙背景", "interval_sec", "46"},
      {"扶乩飛字", "count", "3"},
      {"扶乩飛字", "direction", "近→遠"},
  };
  ASSERT_TRUE(store_current_settings(app));
  for (const Expect& e : want) {
    EXPECT_EQ(app.settings.get(e.section, e.key), std::optional<std::string>(e.value)) << e.section << "." << e.key;
  }
  // Channel 0 is still written as the number 0, not dropped.
  app.channel_number = 0;
  ASSERT_TRUE(store_current_settings(app));
  EXPECT_EQ(app.settings.get("通道", "seed"), std::optional<std::string>("0"));
}

// Gives each test its own directory from mkdtemp, so file writes never meet those of another run.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char tmpl[] = "/tmp/miravel-panel-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    // Permissions are given back to the owner before removal, so remove_all succeeds even if a
    // test narrowed them. The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path, ec);
  }
};

// save_status reports what reached the file: 1 saved, 0 refused or failed. last_save_time starts
// the message window.
TEST(PanelStore, RememberReportsWhatReachedTheFile) {
  TempDir dir;
  App app;
  app.settings.path = dir.path / "設定.ini";
  remember_current_state(app, 10.0);
  EXPECT_EQ(app.save_status, 1);
  EXPECT_EQ(app.last_save_time, 10.0);
  // Success is shown for under 2.5 seconds: from 10.0, time 12.49 still shows 已記住, while 12.5
  // shows nothing.
  EXPECT_EQ(save_status_message(app, 12.49).text, "已記住");
  EXPECT_TRUE(save_status_message(app, 12.5).text.empty());

  // A text the document refuses: never reported as remembered.
  app.exit_file = "a\nb";
  // The line break makes the value unwritable. The document keeps the empty file value stored by
  // the first remember.
  remember_current_state(app, 20.0);
  EXPECT_EQ(app.save_status, 0);
  EXPECT_EQ(app.settings.get("出口風光", "file"), std::optional<std::string>(""));
  EXPECT_EQ(save_status_message(app, 25.99).text, "存不進去（資料夾可能唯讀）");
  EXPECT_TRUE(save_status_message(app, 25.99).warning);
  // The warning stays for under 6 seconds: from 20.0 it still shows at 25.99 and is gone at 26.0.
  EXPECT_TRUE(save_status_message(app, 26.0).text.empty());
  app.exit_file.clear();

  // A picture path that is not UTF-8 (from the chooser or --exitpic) is used
  // for this run but never written: the file must stay readable.
  const std::vector<std::string> before = app.settings.lines();
  // \xE9 on its own is not valid UTF-8, so the remember must fail. The document and the file on
  // disk stay as they were, while the App keeps the path.
  app.exit_file = "/pics/caf\xE9.png";
  remember_current_state(app, 27.0);
  EXPECT_EQ(app.save_status, 0);
  EXPECT_EQ(save_status_message(app, 27.5).text, "存不進去（資料夾可能唯讀）");
  EXPECT_EQ(app.exit_file, "/pics/caf\xE9.png");
  EXPECT_EQ(app.settings.lines(), before);
  // Reloading proves the file was not touched: the lines match and keep_unread_copy is false.
  const IniDoc back = IniDoc::load_from(dir.path / "設定.ini");
  EXPECT_FALSE(back.keep_unread_copy);
  EXPECT_EQ(back.lines(), before);
  app.exit_file.clear();

  // A delete whose save fails is reported too.
  const std::vector<std::string> states = app.settings.state_sections();
  ASSERT_FALSE(states.empty());
  // The parent directory does not exist, so the save after the delete fails.
  app.settings.path = dir.path / "missing" / "設定.ini";
  delete_remembered_state(app, states.back(), 30.0);
  EXPECT_EQ(app.save_status, 0);
  EXPECT_EQ(app.last_save_time, 30.0);
  // The state is still removed from the document in memory even though the file could not be
  // written.
  EXPECT_TRUE(app.settings.state_sections().size() + 1 == states.size());
}

// One refused value must stop the whole store, so a failed remember never leaves a half-updated
// file.
TEST(PanelStore, RememberWritesEveryValueOrNone) {
  // From a small file, a remember with one value the document refuses would
  // otherwise write the other 63 and a new state under the warning.
  struct Case {
    const char* name;
    // Returns a reference to one App string member, so the same loop body can set, check and reset
    // each field under test.
    std::string& (*field)(App&);
    std::string_view value;
  };
  const Case cases[] = {
      {"picture path in Latin-1", [](App& a) -> std::string& { return a.exit_file; }, "/pics/caf\xE9.png"},
      {"music file with an LF", [](App& a) -> std::string& { return a.audio_params.music_file; }, "a\nb.mp3"},
      {"effect file ending in CR", [](App& a) -> std::string& { return a.audio_params.effect_file; }, "a.wav\r"},
  };
  // Seven lines, three per section with a blank line between; the assertion below checks this
  // count once the document is loaded.
  const std::string small = "[通道]\r\nseconds=300\r\nseed=42\r\n\r\n[出口風光]\r\nenabled=1\r\nfile=a.png\r\n";
  // Reads the raw bytes in binary mode, so CRLF endings are compared exactly and not translated.
  const auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path file = dir.path / "設定.ini";
    std::ofstream(file, std::ios::binary) << small;
    App app;
    app.settings = IniDoc::load_from(file);
    const std::vector<std::string> lines = app.settings.lines();
    ASSERT_EQ(lines.size(), 7u);
    c.field(app) = std::string(c.value);

    // store_current_settings itself reports false and leaves every line as it was.
    EXPECT_FALSE(store_current_settings(app));
    EXPECT_EQ(app.settings.lines(), lines);
    remember_current_state(app, 40.0);
    EXPECT_EQ(app.save_status, 0);
    EXPECT_EQ(app.last_save_time, 40.0);
    EXPECT_EQ(save_status_message(app, 40.5).text, "存不進去（資料夾可能唯讀）");
    EXPECT_EQ(app.settings.lines(), lines);
    EXPECT_TRUE(app.settings.state_sections().empty());
    // The file's bytes still equal the text written at the start, so the failed remember reached
    // the disk in no form.
    EXPECT_EQ(read(file), small);
    EXPECT_EQ(c.field(app), c.value);  // still used for this run

    // Once every value can be written, all of them are.
    c.field(app) = "ok";
    remember_current_state(app, 50.0);
    EXPECT_EQ(app.save_status, 1);
    EXPECT_EQ(app.settings.state_sections().size(), 1u);
    // After success the disk holds exactly the serialized document, and a reload gives the same
    // lines.
    EXPECT_EQ(read(file), app.settings.serialized());
    EXPECT_EQ(IniDoc::load_from(file).lines(), app.settings.lines());
  }
}

// With screenshot_path set, a delete changes the document only. No file is created and save_status
// becomes 2 instead of 0 or 1.
TEST(PanelStore, DeleteInScreenshotModeWritesNothing) {
  TempDir dir;
  App app;
  app.settings = doc_of("[狀態 2025-01-01 00:00:00]\n通道.seed=1\n");
  app.settings.path = dir.path / "設定.ini";
  app.screenshot_path = "s.png";
  delete_remembered_state(app, "狀態 2025-01-01 00:00:00", 1.0);
  EXPECT_TRUE(app.settings.state_sections().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path / "設定.ini"));
  EXPECT_EQ(app.save_status, 2);
}

// ---- apply ----------------------------------------------------------------------------

TEST(PanelApply, FullState) {
  // Every state key is read into the App. The journey's progress and run state, the panel tab, the
  // current cosmos scene, its scene time and the flying-character random state are not changed by
  // the apply.
  App app;
  app.settings = doc_of(
      "[狀態 2025-01-01 00:00:00]\n通道.seconds=90\n通道.flow=2.5\n通道.seed=5000000\n通道.style=水墨\n"
      "通道.spin=左旋\n通道.pin=1\n通道.warp_color=單色\n通道.warp_mono=綠\n通道.warp_speed=3\n通道.warp_swirl=40\n"
      "背景音樂.enabled=1\n背景音樂.carrier_hz=200\n背景音樂.beat_hz=10\n背景音樂.ambience=雨聲\n"
      "沿途風光.enabled=1\n沿途風光.kinds=蓮花\n出口風光.enabled=1\n出口風光.file=x.webp\n音波.enabled=1\n"
      "音波.shape=音波漣漪\n呼吸練習.pattern=方塊呼吸\n呼吸練習.minutes=12\n宇宙背景.enabled=1\n宇宙背景.mode=固定\n"
      "宇宙背景.fixed=黑洞\n扶乩飛字.enabled=1\n扶乩飛字.count=50\n");
  app.journey.elapsed = 40.0f;
  app.journey.running = 1;
  app.panel_tab = 2;
  app.cosmos.current = 4;
  app.cosmos.scene_time = 12.0;
  app.flying_chars.rng_state = 99;
  apply_remembered_state(app, "狀態 2025-01-01 00:00:00");
  EXPECT_EQ(app.journey.length, 90.0f);
  EXPECT_EQ(app.journey.elapsed, 40.0f);
  EXPECT_EQ(app.journey.running, 1);
  EXPECT_EQ(app.flow_speed, 2.5f);
  EXPECT_EQ(app.channel_number, 5000000u);
  // channel_look is rebuilt from the applied channel number, not left over from before.
  EXPECT_EQ(app.channel_look.seed, ChannelLook::from_channel(5000000).seed);
  EXPECT_EQ(app.style, 1u);
  EXPECT_EQ(app.spin, 0);
  EXPECT_EQ(app.pinned, 1);
  EXPECT_EQ(app.warp_color, 2u);
  EXPECT_EQ(app.warp_mono, 3u);
  EXPECT_EQ(app.warp_speed, 3.0f);
  // A swirl stored as 40 is read back as the fraction 0.4; percentages are divided by 100 on
  // reading.
  EXPECT_FLOAT_EQ(app.warp_swirl, 0.4f);
  EXPECT_TRUE(app.audio_params.music_on);
  EXPECT_EQ(app.audio_params.carrier_hz, 200.0f);
  EXPECT_EQ(app.audio_params.beat_hz, 10.0f);
  EXPECT_EQ(app.audio_params.ambience, 1u << 3);
  EXPECT_TRUE(app.scenery.enabled);
  EXPECT_FALSE(app.scenery.kinds[0]);
  // The kinds list names only 蓮花, so index 4 is the only kind switched on and index 0 goes off.
  EXPECT_TRUE(app.scenery.kinds[4]);
  EXPECT_EQ(app.exit_scenery_on, 1);
  EXPECT_EQ(app.exit_file, "x.webp");
  EXPECT_TRUE(app.ring_wave.enabled);
  EXPECT_EQ(app.ring_wave.shape, 2u);
  EXPECT_EQ(app.breath.pattern, 1u);
  EXPECT_EQ(app.breath.minutes, 12.0f);
  EXPECT_TRUE(app.cosmos.enabled);
  EXPECT_EQ(app.cosmos.mode, 2u);
  EXPECT_EQ(app.cosmos.fixed, 25u);
  EXPECT_EQ(app.cosmos.current, 4u);
  EXPECT_EQ(app.cosmos.scene_time, 12.0);
  EXPECT_TRUE(app.flying_chars.enabled);
  EXPECT_EQ(app.flying_chars.count, 50.0f);
  EXPECT_EQ(app.flying_chars.rng_state, 99u);
  EXPECT_EQ(app.panel_tab, 2u);

  // Remembering it again writes the seed as it is.
  ASSERT_TRUE(store_current_settings(app));
  EXPECT_EQ(app.settings.get("通道", "seed"), std::optional<std::string>("5000000"));
}

// A state without a seed keeps the current channel and does not fall back to the [通道] section's
// seed. A running breath practice keeps its run state, time and orb colour while the pattern
// changes.
TEST(PanelApply, WithoutSeedDuringAPractice) {
  App app;
  app.settings =
      doc_of("[通道]\nseed=777\n[狀態 2025-01-01 00:00:00]\n呼吸練習.pattern=自訂\n呼吸練習.custom=5,1,7,2\n");
  app.channel_number = 4321;
  app.channel_look = ChannelLook::from_channel(4321);
  app.breath.enabled = true;
  app.breath.running = true;
  app.breath.elapsed = 33.0;
  app.breath.orb_color = {1.0f, 2.0f, 3.0f};
  app.audio_params.music_on = true;
  apply_remembered_state(app, "狀態 2025-01-01 00:00:00");
  EXPECT_EQ(app.channel_number, 4321u);  // not the ordinary section's 777
  EXPECT_EQ(app.channel_look.seed, ChannelLook::from_channel(4321).seed);
  EXPECT_TRUE(app.breath.enabled);
  EXPECT_TRUE(app.breath.running);
  EXPECT_EQ(app.breath.elapsed, 33.0);
  EXPECT_EQ(app.breath.orb_color[2], 3.0f);
  // 自訂 reads as pattern 5, and custom 5,1,7,2 fills all four phase values.
  EXPECT_EQ(app.breath.pattern, 5u);
  EXPECT_EQ(app.breath.custom[3], 2.0f);
  // Keys the state lacks take the readers' defaults.
  EXPECT_FALSE(app.audio_params.music_on);
  EXPECT_EQ(app.journey.length, 300.0f);
}

// ---- defaults -------------------------------------------------------------------------

TEST(PanelDefaults, EverySettingBackKeepingProgressChannelAndRunStates) {
  // Every setting is set away from its default first, so each assertion below shows the restore
  // changed it rather than found it already there.
  App app;
  app.settings = doc_of("[通道]\nseed=1\n");
  // Length 90 and elapsed 120 set together; the restore must reset the length to 300 while the
  // elapsed time stays at 120.
  app.journey = {90.0f, 120.0f, 1, std::nullopt};
  app.flow_speed = 3.0f;
  app.style = 3;
  app.spin = 0;
  app.pinned = 1;
  app.channel_number = 4242;
  app.channel_look = ChannelLook::from_channel(4242);
  app.warp_color = 1;
  app.warp_mono = 2;
  app.warp_speed = 4.0f;
  app.warp_swirl = 0.5f;
  app.audio_params.music_file = "m.mp3";
  app.audio_params.effect_file = "e.wav";
  app.audio_params.music_mode = 2;
  app.audio_params.end_sound = 2;
  app.audio_params.carrier_hz = 100.0f;
  app.audio_params.ambience = 6;
  app.audio_params.music_on = true;
  app.audio_params.chime = false;
  app.audio_params.breath_on = true;
  app.scenery = {2.0f, 0.1f, {false, false, false, false, false, false}, true};
  app.exit_scenery_on = 1;
  app.exit_file = "x";
  app.ring_wave = {2, 0.2f, true, false};
  app.breath.pattern = 5;
  app.breath.custom = {1, 1, 1, 1};
  app.breath.background = 0;
  app.breath.minutes = 20.0f;
  app.breath.chime = false;
  app.breath.enabled = true;
  app.breath.running = true;
  app.breath.elapsed = 7.0;
  app.flying_chars.enabled = true;
  app.flying_chars.count = 100.0f;
  app.flying_chars.color = 2;
  app.flying_chars.rng_state = 5;
  app.cosmos.enabled = true;
  app.cosmos.kinds = 1;
  app.cosmos.fixed = 3;
  app.cosmos.breathe_amount = 0.1f;
  app.cosmos.current = 9;
  app.panel_tab = 3;
  app.visualiser_mode = 2;
  app.save_status = 0;
  const std::vector<std::string> lines_before = app.settings.lines();

  // Restore works only on the App; it neither writes nor rereads the document.
  restore_default_settings(app);

  EXPECT_EQ(app.journey.length, 300.0f);
  EXPECT_EQ(app.flow_speed, 1.0f);
  EXPECT_EQ(app.style, 0u);
  EXPECT_EQ(app.spin, 1);
  EXPECT_EQ(app.pinned, 0);
  EXPECT_EQ(app.warp_color, 0u);
  EXPECT_EQ(app.warp_mono, 0u);
  EXPECT_EQ(app.warp_speed, 1.5f);
  EXPECT_EQ(app.warp_swirl, 0.0f);
  const AudioParams& a = app.audio_params;
  EXPECT_TRUE(a.music_file.empty() && a.effect_file.empty());
  EXPECT_EQ(a.music_mode, 0u);
  EXPECT_EQ(a.end_sound, 1u);
  // These defaults are the values of the default document, with percentages as fractions: volume
  // 30 → 0.3, ambience 35 → 0.35, brightness 70 → 0.7 and 85 → 0.85.
  EXPECT_EQ(a.carrier_hz, 852.0f);
  EXPECT_EQ(a.carrier2_hz, 963.0f);
  EXPECT_EQ(a.beat_hz, 6.0f);
  EXPECT_EQ(a.music_volume, 0.3f);
  EXPECT_EQ(a.ambience, 0u);
  EXPECT_EQ(a.ambience_volume, 0.35f);
  EXPECT_FALSE(a.music_on || a.effects_on || a.breath_on);
  EXPECT_TRUE(a.chime);
  EXPECT_EQ(app.scenery.density, 1.0f);
  EXPECT_EQ(app.scenery.brightness, 0.7f);
  EXPECT_TRUE(app.scenery.kinds[0] && app.scenery.kinds[5]);
  EXPECT_FALSE(app.scenery.enabled);
  EXPECT_EQ(app.exit_scenery_on, 0);
  EXPECT_TRUE(app.exit_file.empty());
  EXPECT_EQ(app.ring_wave.shape, 0u);
  EXPECT_FALSE(app.ring_wave.enabled);
  EXPECT_TRUE(app.ring_wave.pulse);
  EXPECT_EQ(app.breath.pattern, 0u);
  EXPECT_EQ(app.breath.custom[1], 2.0f);
  EXPECT_EQ(app.breath.background, 2u);
  EXPECT_EQ(app.breath.minutes, 5.0f);
  EXPECT_TRUE(app.breath.chime);
  EXPECT_FALSE(app.flying_chars.enabled);
  EXPECT_EQ(app.flying_chars.count, 24.0f);
  EXPECT_EQ(app.flying_chars.color, 0u);
  EXPECT_EQ(app.flying_chars.brightness, 0.85f);
  EXPECT_FALSE(app.cosmos.enabled);
  // 0x3FF has ten bits set, one for each of the ten names in the default cosmos kinds list.
  EXPECT_EQ(app.cosmos.kinds, 0x3FFu);
  EXPECT_EQ(app.cosmos.fixed, 7u);
  EXPECT_EQ(app.cosmos.breathe_amount, 0.6f);

  // Kept: progress, channel, run states, rotation, pools, tab, status, document.
  EXPECT_EQ(app.journey.elapsed, 120.0f);
  EXPECT_EQ(app.journey.running, 1);
  EXPECT_EQ(app.channel_number, 4242u);
  EXPECT_EQ(app.channel_look.seed, ChannelLook::from_channel(4242).seed);
  EXPECT_TRUE(app.breath.enabled && app.breath.running);
  EXPECT_EQ(app.breath.elapsed, 7.0);
  EXPECT_EQ(app.flying_chars.rng_state, 5u);
  EXPECT_EQ(app.cosmos.current, 9u);
  EXPECT_EQ(app.panel_tab, 3u);
  EXPECT_EQ(app.visualiser_mode, 2u);
  EXPECT_EQ(app.save_status, 0);
  // The document's lines are unchanged, so a restore alone is never saved.
  EXPECT_EQ(app.settings.lines(), lines_before);
}

// ---- summary, bands, run label ------------------------------------------------------------

TEST(PanelTexts, BeatBands) {
  // Boundaries are exclusive below: 3.99 is δ, 4.0 is θ, 12.99 is α and 13.0 is β. A negative beat
  // falls in δ, while NaN lands in β, the band for 13 and above.
  const std::pair<float, const char*> cases[] = {{3.99f, "δ"}, {4.0f, "θ"},  {7.96f, "θ"}, {12.99f, "α"},
                                                 {13.0f, "β"}, {-1.0f, "δ"}, {NAN, "β"}};
  for (const auto& [beat, letter] : cases) EXPECT_EQ(beat_band_letter(beat), letter) << beat;
}

TEST(PanelTexts, SoundSummary) {
  struct Case {
    bool music;
    std::uint64_t mode;
    float carrier, beat;
    std::uint32_t ambience;
    bool effects;
    std::uint64_t effect;
    bool ring;
    std::uint64_t shape;
    const char* text;
  };
  // Modes 0 and 1 show the carrier, then the beat with its band; mode 2 shows the carrier only;
  // mode 3 names a file of your own. Ambience names are joined with ＋, effect and ring-wave shape
  // names follow with ・, and everything off gives an empty text.
  const Case cases[] = {
      {false, 0, 852, 6, 0, false, 0, false, 0, ""},
      {true, 0, 852, 6, 1u << 3, true, 1, false, 0, "　音樂 852 Hz＋θ 6.0 Hz・雨聲・頌缽"},
      {true, 1, 528.5f, 7.96f, 0, false, 0, false, 0, "　音樂 528.5 Hz＋θ 8.0 Hz"},
      {true, 2, 432, 6, 0, false, 0, false, 0, "　音樂 432 Hz"},
      {true, 3, 852, 6, 0, false, 0, true, 2, "　音樂：自備音檔・音波漣漪"},
      {false, 0, 852, 6, (1u << 1) | (1u << 10), true, 3, false, 0, "　粉紅噪音＋蛙鳴・檔案"},
      {false, 0, 852, 6, 1u, false, 0, false, 0, ""},  // bit 0 names nothing
  };
  for (const Case& c : cases) {
    AudioParams a;
    a.music_on = c.music;
    a.music_mode = c.mode;
    a.carrier_hz = c.carrier;
    a.beat_hz = c.beat;
    a.ambience = c.ambience;
    a.effects_on = c.effects;
    a.effect_sound = c.effect;
    RingWaveSettings r;
    r.enabled = c.ring;
    r.shape = c.shape;
    EXPECT_EQ(sound_summary_text(a, r), c.text);
  }
}

// One button runs the journey through start, pause, resume and restart; its label is worked out
// from running and elapsed against length.
TEST(PanelTexts, RunButtonAndItsRule) {
  JourneyClock j;
  EXPECT_EQ(journey_run_label(j), "開始");
  press_journey_run(j);
  EXPECT_EQ(j.running, 1);
  EXPECT_EQ(journey_run_label(j), "暫停");
  j.elapsed = 120.0f;
  press_journey_run(j);
  EXPECT_EQ(j.running, 0);
  EXPECT_EQ(journey_run_label(j), "繼續");
  // Once elapsed reaches the length, the label changes even though running is 0.
  j.elapsed = j.length;
  EXPECT_EQ(journey_run_label(j), "再走一次");
  press_journey_run(j);
  // Pressing at the end starts the journey again from zero instead of resuming at the end.
  EXPECT_EQ(j.elapsed, 0.0f);
  EXPECT_EQ(j.running, 1);
}

// ---- input kit rules ------------------------------------------------------------------

TEST(PanelKit, TypedWholeNumbers) {
  // One optional leading plus and surrounding spaces are accepted. Values above the limit, even
  // ones too large to hold, are clamped to it. A minus sign, trailing letters, an exponent, a
  // decimal point, a double plus or an empty text give no number.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"+42", 42},
      {"42", 42},
      {" 7 ", 7},
      {"5000000", 999999},
      {"999999", 999999},
      {"0", 0},
      {"99999999999999999999999", 999999},
      {"-1", std::nullopt},
      {"12abc", std::nullopt},
      {"*2", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"1e3", std::nullopt},
      {"4.5", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(typed_whole_number(text, 999999), want) << text;
}

TEST(PanelKit, SnappingAndFormats) {
  // Snaps to the nearest multiple of the step counted from the low end and clamps to the range.
  // 0.6 with low 0.25 and step 0.25 goes to 0.5, 9 is clamped to 2.5, and NaN becomes the low end.
  EXPECT_FLOAT_EQ(snap_to_step(1.12f, 0.0f, 5.0f, 0.05f), 1.1f);
  EXPECT_FLOAT_EQ(snap_to_step(0.6f, 0.25f, 2.5f, 0.25f), 0.5f);
  EXPECT_EQ(snap_to_step(9.0f, 0.25f, 2.5f, 0.25f), 2.5f);
  EXPECT_EQ(snap_to_step(NAN, 0.25f, 2.5f, 0.25f), 0.25f);
  EXPECT_EQ(round_to_decimals(0.125f, 2), 0.13f);
  EXPECT_EQ(round_to_decimals(7.96f, 1), 8.0f);
  // Builds a printf format: a non-negative count gives %.Nf, any % in the suffix is doubled, and a
  // negative count gives %g.
  EXPECT_EQ(number_format(2, " 倍"), "%.2f 倍");
  EXPECT_EQ(number_format(0, "%"), "%.0f%%");
  EXPECT_EQ(number_format(-1, " Hz"), "%g Hz");
}

}  // namespace
}  // namespace miravel::panel
