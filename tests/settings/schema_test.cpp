#include "settings/schema.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ini_text.h"

namespace miravel {
namespace {

using testing_support::doc_of;
using testing_support::joined;

std::string stamp(int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "狀態 2025-01-01 00:00:%02d", i);
  return buf;
}

TEST(Schema, SixtyFourKeysInNineSections) {
  std::size_t n = 0;
  for (auto& row : SETTINGS_SCHEMA) n += row.keys.size();
  EXPECT_EQ(n, SETTINGS_SCHEMA_KEY_COUNT);
  EXPECT_EQ(SETTINGS_SCHEMA[8].section, "扶乩飛字");
  EXPECT_EQ(SETTINGS_SCHEMA[8].keys.back(), "brightness");
  EXPECT_EQ(STATE_PREFIX.size(), 7u);
}

TEST(Schema, ScopeReadsStateKeysWithoutFallingBackToOrdinarySections) {
  IniDoc d = doc_of("通道.flow=2\n[通道]\nseconds=60\nflow=3\n[狀態 x]\n通道.seconds=90\n");
  IniScope plain{&d, std::nullopt};
  IniScope state{&d, std::string("狀態 x")};
  EXPECT_EQ(plain.get("通道", "seconds"), "60");
  EXPECT_EQ(state.get("通道", "seconds"), "90");
  EXPECT_EQ(state.get("通道", "seed"), std::nullopt);
  EXPECT_EQ(state.get("通道", "flow"), "2");  // head keys serve states too
  auto values = schema_values(state);
  ASSERT_EQ(values.size(), 64u);
  EXPECT_EQ(values[0], "90");
  EXPECT_EQ(values[1], "2");
  EXPECT_EQ(values[2], std::nullopt);
}

TEST(Schema, StateSectionsNeedPrefixWithSpace) {
  IniDoc d = doc_of("[狀態 b]\n[通道]\n[狀態2025]\n[ 狀態 a ]\n[狀態 b]\n");
  EXPECT_EQ(d.state_sections(), (std::vector<std::string>{"狀態 b", "狀態 a", "狀態 b"}));
}

TEST(RememberState, AddsOnlyWhenDifferentFromNewest) {
  IniDoc d = doc_of("[通道]\nseconds=123\nseed=42\n");
  d.remember_state_named(stamp(1));
  d.remember_state_named(stamp(2));
  EXPECT_EQ(joined(d), "[通道]|seconds=123|seed=42||[狀態 2025-01-01 00:00:01]|通道.seconds=123|通道.seed=42|");
  // Same value written differently counts as a change.
  d.set("通道", "seconds", "123.0");
  d.remember_state_named(stamp(3));
  EXPECT_EQ(d.state_sections().size(), 2u);
  // Remembering again under an existing name replaces that state.
  d.set("通道", "seconds", "7");
  d.remember_state_named(stamp(1));
  EXPECT_EQ(d.state_sections(), (std::vector<std::string>{stamp(3), stamp(1)}));
  EXPECT_EQ((IniScope{&d, stamp(1)}.get("通道", "seconds")), "7");
}

TEST(RememberState, UnchangedSettingsAddNothingWhateverTheyHold) {
  // As --initest does on three runs over one file: each run remembers, saves
  // and loads again; only the first adds a state.
  const std::string_view values[] = {
      "/music/a\rb.wav", "\rx", "a\r\rb", "  spaced  out  ", "\xEF\xBB\xBF", "=", "; 預留 x", "[背景音樂]",
      "a\u3000b",        "#",   "",
  };
  for (std::string_view v : values) {
    SCOPED_TRACE(std::string(v));
    std::string text = "[背景音樂]\nfile=";
    text.append(v).append("\n");
    IniDoc d = doc_of(text);
    for (int run = 0; run < 3; ++run) {
      d.set("通道", "seconds", "123");
      EXPECT_TRUE(d.remember_state_named(stamp(run)));
      EXPECT_TRUE(d.remember_state_named(stamp(run + 10)));
      d = doc_of(d.serialized());
      EXPECT_EQ(d.state_sections().size(), 1u) << "run " << run;
    }
  }
  // A value no line can hold (only possible in memory) makes the remember
  // fail and leaves the document as it was.
  IniDoc d = IniDoc::from_lines({"[通道]", "seconds=1\n2"});
  const auto before = d.lines();
  EXPECT_FALSE(d.remember_state_named(stamp(1)));
  EXPECT_EQ(d.lines(), before);
}

TEST(RememberState, KeepsTheNewestFifteen) {
  IniDoc d = doc_of("[通道]\nseconds=1\n");
  for (int i = 0; i < 16; ++i) {
    d.set("通道", "seconds", std::to_string(100 + i));
    d.remember_state_named(stamp(i));
  }
  auto states = d.state_sections();
  ASSERT_EQ(states.size(), MAX_REMEMBERED_STATES);
  EXPECT_EQ(states.front(), stamp(1));
  EXPECT_EQ(states.back(), stamp(15));
  EXPECT_EQ((IniScope{&d, stamp(15)}.get("通道", "seconds")), "115");
}

TEST(RememberState, PrunesHandEditedExcessOnlyWhenAStateIsAdded) {
  std::string text = "[通道]\nseconds=5\n";
  for (int i = 0; i < 20; ++i) text.append("[").append(stamp(i)).append("]\n通道.seconds=5\n");
  IniDoc d = doc_of(text);
  d.remember_state_named(stamp(40));  // equal to the newest: nothing happens
  EXPECT_EQ(d.state_sections().size(), 20u);
  d.set("通道", "seconds", "6");
  d.remember_state_named(stamp(40));
  auto states = d.state_sections();
  ASSERT_EQ(states.size(), 15u);
  EXPECT_EQ(states.front(), stamp(6));
  EXPECT_EQ(states.back(), stamp(40));
}

TEST(RememberState, PruningRemovesTheOldestByNameOneAfterTheOther) {
  // Names given twice (the first of a name always goes first), states among
  // ordinary sections, a spaced header, text before the first header and a
  // state with an empty body: the result is that of removing the oldest
  // names one after the other.
  std::string text = "; head\nk=1\n[通道]\nseconds=5\n";
  for (int i = 0; i < 19; ++i) {
    const bool spaced = i % 4 == 1;
    text.append(spaced ? "[ " : "[").append(stamp(i % 3)).append(spaced ? " ]\n" : "]\n");
    if (i % 5 != 0) text.append("通道.seconds=").append(std::to_string(i)).append("\n");
    if (i % 6 == 2) text.append("\n[其他 ").append(std::to_string(i)).append("]\nx=1\n\n");
  }
  IniDoc d = doc_of(text);
  IniDoc by_name = d;
  const std::string name = "狀態 new";
  ASSERT_TRUE(d.remember_state_named(name));

  std::size_t i = 0;
  const auto values = schema_values(IniScope{&by_name, std::nullopt});
  for (const auto& row : SETTINGS_SCHEMA) {
    for (auto key : row.keys) {
      const auto& v = values[i++];
      if (!v) continue;
      std::string prefixed;
      prefixed.append(row.section).append(".").append(key);
      ASSERT_TRUE(by_name.set(name, prefixed, *v));
    }
  }
  const auto names = by_name.state_sections();
  ASSERT_EQ(names.size(), 20u);
  for (std::size_t k = 0; k + MAX_REMEMBERED_STATES < names.size(); ++k) by_name.remove_section(names[k]);

  EXPECT_EQ(joined(d), joined(by_name));
  EXPECT_EQ(d.state_sections().size(), MAX_REMEMBERED_STATES);
  EXPECT_EQ(d.state_sections().back(), name);
  for (const auto& state : d.state_sections())
    EXPECT_EQ((IniScope{&d, state}.get("通道", "seconds")), (IniScope{&by_name, state}.get("通道", "seconds")));
}

TEST(RememberState, NewestIsLastInFileNotLatestDate) {
  IniDoc d = doc_of("[狀態 9999]\n通道.seconds=1\n[通道]\nseconds=1\n[狀態 0000]\n通道.seconds=2\n");
  d.remember_state_named("狀態 new");
  EXPECT_EQ(d.state_sections().size(), 3u);  // differs from 狀態 0000, the last one
}

}  // namespace
}  // namespace miravel
