#include "settings/ini_doc.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "platform/files.h"
#include "platform/paths.h"

#include "support/ini_text.h"

namespace miravel {
namespace {

namespace fs = std::filesystem;

using testing_support::doc_of;
using testing_support::joined;

TEST(IniLines, LineRules) {
  struct Case {
    std::string_view line;
    bool header;
    std::string_view name;
    bool key_line;
    std::string_view key, value;
  };
  const Case cases[] = {
      {"  [ 通道 ]  ", true, "通道", false, "", ""},
      {"[通道] x", false, "", false, "", ""},
      {"[]", true, "", false, "", ""},
      {"[", false, "", false, "", ""},
      {"seed = 12 ; note", false, "", true, "seed", "12 ; note"},
      {"\u3000seed\u3000=\u300012\u3000", false, "", true, "seed", "12"},
      {"=x", false, "", true, "", "x"},
      {"k=", false, "", true, "k", ""},
      {"; a=b", false, "", false, "", ""},
      {"#a=b", false, "", false, "", ""},
      {"no equals", false, "", false, "", ""},
      {"\xEF\xBB\xBFk=v", false, "", true, "\xEF\xBB\xBFk", "v"},  // U+FEFF is no space
      {"k=v\r", false, "", true, "k", "v"},
      {"\u00a0\u2028k\u205f=\u202fv\u1680", false, "", true, "k", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    auto h = header_name(c.line);
    EXPECT_EQ(h.has_value(), c.header);
    if (h) {
      EXPECT_EQ(*h, c.name);
    }
    auto kv = parse_ini_line(c.line);
    EXPECT_EQ(kv.has_value(), c.key_line);
    if (kv) {
      EXPECT_EQ(kv->first, c.key);
      EXPECT_EQ(kv->second, c.value);
    }
  }
}

TEST(IniLines, SplitStripsMarksAndHandlesLineEnds) {
  EXPECT_EQ(IniDoc::split_lines("\xEF\xBB\xBF\xEF\xBB\xBF"
                                "a\r\nb\n"),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(IniDoc::split_lines(""), std::vector<std::string>{});
  EXPECT_EQ(IniDoc::split_lines("\n"), std::vector<std::string>{""});
  EXPECT_EQ(IniDoc::split_lines("a\rb\nc\r"), (std::vector<std::string>{"a\rb", "c\r"}));
}

TEST(IniDoc, GetUsesFirstSectionAndHeadFallback) {
  IniDoc d = doc_of("a=1\n[s]\nb=2\nb=3\n[s]\nc=4\n[t]\na=9\n");
  EXPECT_EQ(d.get("s", "a"), "1");
  EXPECT_EQ(d.get("t", "a"), "9");
  EXPECT_EQ(d.get("s", "b"), "2");
  EXPECT_EQ(d.get("s", "c"), std::nullopt);  // the second [s] is inert
  EXPECT_EQ(d.get("S", "b"), std::nullopt);  // case matters
  EXPECT_EQ(d.get("", "a"), "1");
  EXPECT_EQ(d.find_key("s", "b"), 2u);
  d.remove_section("s");
  EXPECT_EQ(d.get("s", "c"), "4");
  EXPECT_EQ(joined(d), "a=1|[s]|c=4|[t]|a=9|");
}

TEST(IniDoc, SetPlacesLines) {
  struct Case {
    std::string_view before, section, key, value, after;
  };
  const Case cases[] = {
      // The head key moves into the section being set.
      {"a=1\n[s]\nb=1\n", "s", "a", "2", "[s]|b=1|a=2|"},
      {"[s]\nk=1\n\n;c\n\n\n[t]\n", "s", "n", "2", "[s]|k=1||;c|n=2|||[t]|"},
      {"[s]\n\n\n[t]\n", "s", "n", "2", "[s]|n=2|||[t]|"},
      {"[s]\nk=1\n", "s", "k", "x y", "[s]|k=x y|"},
      {"x=1\n", "new", "k", "v", "x=1||[new]|k=v|"},
      {"x=1\n\n", "new", "k", "v", "x=1||[new]|k=v|"},
      {"", "new", "k", "v", "[new]|k=v|"},
      {"\n[s]\n", "", "k", "v", "k=v||[s]|"},
      {";c\n[s]\n", "", "k", "v", ";c|k=v|[s]|"},
      {"[s]\nk=1\n[s]\nk=2\n", "s", "k", "3", "[s]|k=3|[s]|k=2|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before));
    IniDoc d = doc_of(c.before);
    EXPECT_TRUE(d.set(c.section, c.key, c.value));
    EXPECT_EQ(joined(d), c.after);
  }
}

TEST(IniDoc, SetTakesWhatSurvivesASaveAndRefusesTheRest) {
  struct Case {
    std::string_view section, key, value;
    bool taken;
  };
  const Case cases[] = {
      {"s", "k", "/music/a\rb.wav", true},  // a lone CR inside stays in the line
      {"s", "k", "\ra", true},
      {"s", "k", "a\nb", false},
      {"s", "k", "a\r", false},  // would go with the line end
      {"s", "k", "a\r\n", false},
      {"s", "k\n", "1", false},
      {"s\n", "k", "1", false},
      // Not UTF-8: the next load could not read the file at all.
      {"s", "k", "/pics/caf\xE9.png", false},
      {"s", "k", "\xC3", false},          // cut short
      {"s", "k", "\xC0\xAF", false},      // overlong
      {"s", "k", "\xED\xA0\x80", false},  // a surrogate
      {"s", "k\xFF", "1", false},
      {"s\xE9", "k", "1", false},
      {"s", "k", "caf\u00e9 \U0001F600", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value));
    IniDoc d = doc_of("[s]\nk=1\n");
    const std::uint64_t revision = d.revision();
    EXPECT_EQ(d.set(c.section, c.key, c.value), c.taken);
    if (!c.taken) {
      EXPECT_EQ(joined(d), "[s]|k=1|");
      EXPECT_EQ(d.revision(), revision);
      continue;
    }
    // What was taken reads back the same after the text round trip.
    IniDoc again = doc_of(d.serialized());
    EXPECT_EQ(again.lines(), d.lines());
    EXPECT_EQ(again.get(c.section, c.key), std::string(trim_ini(c.value)));
  }
}

TEST(IniDoc, RemoveSectionKeepsSurroundings) {
  IniDoc d = doc_of("[a]\nx=1\n\n[b]\ny=2\n\n[c]\n");
  d.remove_section("b");
  EXPECT_EQ(joined(d), "[a]|x=1||[c]|");
  d.remove_section("");
  d.remove_section("zz");
  EXPECT_EQ(joined(d), "[a]|x=1||[c]|");
}

TEST(IniDoc, SerializedDropsReservedLinesAndUsesCrLf) {
  IniDoc d = doc_of("a=1\n  ; 預留 x\n;預留 y\n; 預留\nlast\r");
  EXPECT_EQ(d.serialized(), "a=1\r\n;預留 y\r\nlast\r\r\n");
  EXPECT_EQ(IniDoc{}.serialized(), "\r\n");
}

// find_key by the rules, read straight off the lines: the head, or the body
// of the first header of that name, up to the next header.
std::optional<std::size_t> scanned_key(const IniDoc& d, std::string_view section, std::string_view key) {
  const std::vector<std::string>& lines = d.lines();
  std::size_t i = 0;
  if (!section.empty()) {
    while (i < lines.size() && header_name(lines[i]) != std::optional<std::string_view>(section)) ++i;
    if (i == lines.size()) return std::nullopt;
    ++i;
  }
  for (; i < lines.size() && !header_name(lines[i]); ++i) {
    const auto kv = parse_ini_line(lines[i]);
    if (kv && kv->first == key) return i;
  }
  return std::nullopt;
}

TEST(IniDoc, SectionLookupsAnswerAsAScanOfTheLines) {
  // States before and after the ordinary sections, a section and a state
  // named twice, names with spaces, CR, case and a mark around them, a key
  // line that looks like a header and an empty section name.
  IniDoc d = IniDoc::from_lines({"k=head", "[狀態 2025-01-01 00:00:00]", "通道.seed=1", "[通道]", "seed=10",
                                 " [ 通道 ]  ", "seed=20", "[狀態 2025-01-02 00:00:00]", "通道.seed=2", "[Abc]",
                                 "k=case", "\xEF\xBB\xBF[bom]", "[通道]=9", "[]", "k=empty",
                                 "[狀態 2025-01-01 00:00:00]\r", "通道.seed=3", "[ 背景音樂\u3000]", "enabled=1"});
  const std::string_view sections[] = {
      "",       "通道", " 通道", "狀態 2025-01-01 00:00:00", "狀態 2025-01-02 00:00:00",
      "Abc",    "abc",  "bom",   "\xEF\xBB\xBF[bom]",        "背景音樂",
      "[通道]", "x",    "y=z"};
  const std::string_view keys[] = {"k", "seed", "通道.seed", "enabled", "[通道]", "[y", "new", "none"};
  const auto same_as_scan = [&](const char* step) {
    SCOPED_TRACE(step);
    for (std::string_view section : sections)
      for (std::string_view key : keys)
        EXPECT_EQ(d.find_key(section, key), scanned_key(d, section, key)) << section << " / " << key;
  };
  same_as_scan("as read");
  EXPECT_EQ(d.get("通道", "seed"), "10");
  EXPECT_EQ(d.get("狀態 2025-01-01 00:00:00", "通道.seed"), "1");
  EXPECT_EQ(d.get("Abc", "[通道]"), "9");

  d.set("通道", "seed", "11");  // in place
  same_as_scan("replaced");
  d.set("Abc", "new", "1");  // inserted in the middle
  same_as_scan("inserted");
  d.set("x", "[y", "z]");  // a new section whose key line is a header too
  same_as_scan("appended");
  EXPECT_EQ(d.get("y=z", "k"), "head");
  d.remove_section("通道");  // the second 通道 counts from now on
  same_as_scan("removed");
  EXPECT_EQ(d.get("通道", "seed"), "20");
  d.set("狀態 2025-01-02 00:00:00", "k", "v");  // the head line goes first
  same_as_scan("head key moved");
  d.remove_section("狀態 2025-01-01 00:00:00");
  same_as_scan("first state removed");
  EXPECT_EQ(d.get("狀態 2025-01-01 00:00:00", "通道.seed"), "3");
  EXPECT_EQ(
      joined(d),
      " [ 通道 ]  |seed=20|[狀態 2025-01-02 00:00:00]|通道.seed=2|k=v|[Abc]|k=case|\xEF\xBB\xBF[bom]|[通道]=9|new=1|"
      "[]|k=empty|[狀態 2025-01-01 00:00:00]\r|通道.seed=3|[ 背景音樂\u3000]|enabled=1||[x]|[y=z]|");
}

TEST(IniDoc, LookupsStayRightThroughManyEditsAndCopies) {
  // Edits of every kind in an order drawn from a fixed seed, on a document
  // and on copies of it (which share what was worked out from its lines):
  // key lines replaced, inserted in the head and in bodies, head lines moved
  // away, sections appended, key lines that are headers too ("[y=z]"),
  // sections removed. Every lookup answers as a scan of the lines would.
  const std::string_view sections[] = {"", "a", "b", " a", "狀態 1", "狀態 2", "y=z", "new", "[y=2]"};
  const std::string_view keys[] = {"k", "m", "[y", "狀態 1", "none"};
  const std::string_view values[] = {"1", "", "z]", "v w", "2]"};
  std::vector<IniDoc> docs{doc_of("k=head\nm=head\n[a]\nk=1\n\n[b]\n;c\n[a]\nk=2\n[狀態 1]\nk=s\n\n")};
  std::uint64_t rng = 0x9E3779B97F4A7C15ull;
  const auto next = [&] {
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
  };
  for (int step = 0; step < 600; ++step) {
    const std::uint64_t r = next();
    IniDoc& d = docs[(r >> 40) % docs.size()];
    const std::string_view section = sections[(r >> 4) % std::size(sections)];
    if (r % 11 == 0) {
      d.remove_section(section);
    } else if (r % 13 == 0 && docs.size() < 6) {
      docs.push_back(d);
      ASSERT_EQ(docs.back().revision(), docs[(r >> 40) % (docs.size() - 1)].revision());
    } else {
      ASSERT_TRUE(d.set(section, keys[(r >> 12) % std::size(keys)], values[(r >> 20) % std::size(values)]));
    }
    for (std::size_t n = 0; n < docs.size(); ++n)
      for (std::string_view s : sections)
        for (std::string_view k : keys)
          ASSERT_EQ(docs[n].find_key(s, k), scanned_key(docs[n], s, k))
              << "step " << step << ", document " << n << ": " << s << " / " << k << "\n"
              << joined(docs[n]);
  }
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/miravel-ini-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    file = dir / path_from_utf8("設定.ini");
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(path_to_utf8(e.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir, file;
};

using IniFile = TempDir;

TEST_F(IniFile, SaveRewritesWithCrLfWithoutMark) {
  write(file, "\xEF\xBB\xBF\xEF\xBB\xBF[通道]\nseconds=60\n; 預留 old\nx");
  IniDoc d = IniDoc::load_from(file);
  EXPECT_FALSE(d.keep_unread_copy);
  EXPECT_EQ(joined(d), "[通道]|seconds=60|; 預留 old|x|");
  ASSERT_TRUE(d.save());
  EXPECT_EQ(read(file), "[通道]\r\nseconds=60\r\nx\r\n");
  EXPECT_EQ(joined(d), "[通道]|seconds=60|x|");
  EXPECT_EQ(names(), std::vector<std::string>{"設定.ini"});  // no temporary left over
}

TEST_F(IniFile, RevisionMovesOnWithEveryChangeOnly) {
  // Every change must give a revision no document had before: what is kept
  // by revision (the panel's rows) would otherwise outlive the lines.
  std::set<std::uint64_t> seen{IniDoc{}.revision()};
  const auto moved_on = [&](const IniDoc& doc) { return seen.insert(doc.revision()).second; };
  write(file, "; 預留 x\n[通道]\nseconds=60\n");
  IniDoc d = IniDoc::load_from(file);
  EXPECT_TRUE(moved_on(d));
  IniDoc again = IniDoc::load_from(file);
  EXPECT_TRUE(moved_on(again));

  const std::uint64_t loaded = d.revision();
  EXPECT_EQ(d.get("通道", "seconds"), "60");
  EXPECT_EQ(d.find_key("", "seconds"), std::nullopt);
  EXPECT_TRUE(d.state_sections().empty());
  EXPECT_FALSE(d.serialized().empty());
  EXPECT_FALSE(d.set("通道", "seconds", "a\nb"));  // refused
  d.remove_section("none");
  d.remove_section("");
  EXPECT_EQ(d.revision(), loaded);
  IniDoc copy = d;
  EXPECT_EQ(copy.revision(), loaded);

  ASSERT_TRUE(copy.set("通道", "seconds", "61"));
  EXPECT_TRUE(moved_on(copy));
  EXPECT_EQ(d.revision(), loaded);
  EXPECT_EQ(d.get("通道", "seconds"), "60");
  ASSERT_TRUE(d.set("通道", "flow", "1"));
  EXPECT_TRUE(moved_on(d));
  ASSERT_TRUE(d.set("新", "k", "1"));
  EXPECT_TRUE(moved_on(d));
  d.remove_section("新");
  EXPECT_TRUE(moved_on(d));
  ASSERT_TRUE(d.remember_state_named("狀態 2025-01-01 00:00:00"));
  EXPECT_TRUE(moved_on(d));
  ASSERT_TRUE(d.save());  // drops the reserved line
  EXPECT_TRUE(moved_on(d));
  const std::uint64_t saved = d.revision();
  ASSERT_TRUE(d.save());
  EXPECT_EQ(d.revision(), saved);
  const IniDoc moved = std::move(d);
  EXPECT_EQ(moved.revision(), saved);
  EXPECT_TRUE(moved_on(d));  // left empty
  EXPECT_TRUE(moved_on(IniDoc::from_lines(moved.lines())));
}

TEST_F(IniFile, WhatIsSavedReadsBackAsSaved) {
  // A line starting with U+FEFF is no header, but one that ends up first in
  // the file would lose its mark to the next load and turn into one (here
  // once the head lines before it are dropped by a set or by the save).
  // After a save the document in memory is what a load of the file gives.
  struct Case {
    const char* name;
    std::string_view before;
    std::vector<std::array<std::string_view, 3>> sets;
  };
  const Case cases[] = {
      {"head keys moved away",
       "seconds=60\n\xEF\xBB\xBF[通道]\nseed=5\n",
       {{"通道", "seconds", "123"}, {"通道", "seed", "42"}}},
      {"reserved line dropped", "; 預留 x\n\xEF\xBB\xBF\xEF\xBB\xBF[通道]\nseconds=60\n[通道]\nseconds=7\n", {}},
      {"marked key first", "k=1\n\xEF\xBB\xBFk=2\n[s]\n", {{"s", "k", "3"}}},
      {"set at the very start", "", {{"", "\xEF\xBB\xBFk", "v"}}},
      {"only a mark left", "; 預留\n\xEF\xBB\xBF", {}},
      {"nothing left", "; 預留 x\n", {}},
      {"empty", "", {}},
      {"mark after the start", "[通道]\n\xEF\xBB\xBFseconds=60\n", {{"通道", "seconds", "1"}}},
  };
  const std::pair<std::string_view, std::string_view> keys[] = {
      {"通道", "seconds"}, {"通道", "seed"}, {"s", "k"}, {"", "k"}, {"", "\xEF\xBB\xBFk"}, {"s", "\xEF\xBB\xBFk"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(file, c.before);
    IniDoc d = IniDoc::load_from(file);
    for (const auto& [section, key, value] : c.sets) ASSERT_TRUE(d.set(section, key, value));
    std::vector<std::optional<std::string>> wanted;
    for (const auto& [section, key] : keys) wanted.push_back(d.get(section, key));
    ASSERT_TRUE(d.save());
    const std::string bytes = read(file);
    EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << "a mark written first";
    const IniDoc back = IniDoc::load_from(file);
    EXPECT_EQ(joined(back), joined(d));
    for (std::size_t i = 0; i < std::size(keys); ++i) {
      EXPECT_EQ(d.get(keys[i].first, keys[i].second), wanted[i]) << keys[i].first << " / " << keys[i].second;
      EXPECT_EQ(back.get(keys[i].first, keys[i].second), wanted[i]) << keys[i].first << " / " << keys[i].second;
    }
    // Saving again writes the same bytes.
    ASSERT_TRUE(d.save());
    EXPECT_EQ(read(file), bytes);
  }
}

TEST_F(IniFile, SaveKeepsTheFilesOwner) {
  // A run as root must not take the file from the user it belongs to.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  write(file, "[通道]\nseconds=5\n");
  ASSERT_EQ(::chown(file.c_str(), 12345, 12346), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  IniDoc d = IniDoc::load_from(file);
  ASSERT_TRUE(d.set("通道", "seconds", "123"));
  ASSERT_TRUE(d.save());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 12346u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read(file), "[通道]\r\nseconds=123\r\n");
}

TEST(IniDoc, RevisionTellsLinesApart) {
  // The same revision must mean the same lines, for documents never changed
  // and for those whose lines were moved away too.
  IniDoc empty;
  const IniDoc built = IniDoc::from_lines({"k=v"});
  EXPECT_NE(built.revision(), empty.revision());

  IniDoc from = doc_of("[s]\nk=v\n");
  const std::uint64_t had = from.revision();
  EXPECT_EQ(from.get("s", "k"), "v");  // its sections are worked out
  IniDoc to = std::move(from);
  EXPECT_EQ(to.revision(), had);
  EXPECT_EQ(to.get("s", "k"), "v");
  EXPECT_TRUE(from.lines().empty());
  EXPECT_NE(from.revision(), had);
  EXPECT_EQ(from.get("s", "k"), std::nullopt);

  IniDoc other = doc_of("a=1\n");
  const std::uint64_t other_had = other.revision();
  from = std::move(other);
  EXPECT_EQ(from.revision(), other_had);
  EXPECT_EQ(from.get("", "a"), "1");
  EXPECT_TRUE(other.lines().empty());
  EXPECT_NE(other.revision(), other_had);
  EXPECT_NE(other.revision(), empty.revision());
  EXPECT_EQ(other.get("", "a"), std::nullopt);
}

TEST_F(IniFile, NoPathFailsAndKeepsDocument) {
  IniDoc d = doc_of("; 預留 x\n");
  EXPECT_FALSE(d.save());
  EXPECT_EQ(joined(d), "; 預留 x|");
}

TEST_F(IniFile, FailedSaveKeepsEverything) {
  // The settings file is a folder: nothing can replace it.
  fs::create_directory(file);
  write(file / "inner", "keep");
  const IniDoc loaded = IniDoc::load_from(file);
  EXPECT_TRUE(loaded.lines().empty());
  IniDoc d = IniDoc::from_lines({"; 預留 r", "k=v"});
  d.path = loaded.path;
  d.keep_unread_copy = loaded.keep_unread_copy;
  EXPECT_FALSE(d.save());
  EXPECT_EQ(joined(d), "; 預留 r|k=v|");
  EXPECT_EQ(read(file / "inner"), "keep");
  EXPECT_EQ(names(), std::vector<std::string>{"設定.ini"});

  // The folder beside the program is a file: no path below it works.
  IniDoc e = IniDoc::from_lines({"k=v"});
  e.path = dir / "notafolder" / "設定.ini";
  write(dir / "notafolder", "x");
  EXPECT_FALSE(e.save());
  EXPECT_EQ(read(dir / "notafolder"), "x");
}

TEST_F(IniFile, UnreadableFileIsKeptBeforeReplacement) {
  const std::string bad = "[通道]\nseconds=\xFF\xFE\n[狀態 2024-01-01 00:00:00]\n通道.seconds=9\n";
  write(file, bad);
  write(dir / path_from_utf8("設定.ini.bak1"), "earlier copy");
  IniDoc d = IniDoc::load_from(file);
  EXPECT_TRUE(d.lines().empty());
  EXPECT_TRUE(d.keep_unread_copy);
  d.set("通道", "seconds", "123");
  ASSERT_TRUE(d.save());
  EXPECT_EQ(read(file), "[通道]\r\nseconds=123\r\n");
  EXPECT_EQ(read(dir / path_from_utf8("設定.ini.bak1")), "earlier copy");
  EXPECT_EQ(read(dir / path_from_utf8("設定.ini.bak2")), bad);
  // The replacement is our own file: a later save makes no further copy.
  ASSERT_TRUE(d.save());
  EXPECT_EQ(names().size(), 3u);
}

TEST_F(IniFile, AFailedSaveKeepsNoCopyAndTheNextSaveKeepsOne) {
  // The copy is kept for the file a save replaces: when the replacement
  // then fails, the file is still there as it was and the copy goes again;
  // the next save that does replace it keeps a copy.
  const std::string bad = "[通道]\nseconds=\xFF\n";
  write(file, bad);
  IniDoc d = IniDoc::load_from(file);
  ASSERT_TRUE(d.keep_unread_copy);
  ASSERT_TRUE(d.set("通道", "seconds", "123"));
  bool saved = true;
  {
    // No file may grow past a few bytes: the new file cannot be written,
    // while the copy (a hard link) is still made.
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 4;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    saved = d.save();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(read(file), bad);
  EXPECT_EQ(names(), std::vector<std::string>{"設定.ini"});
  EXPECT_TRUE(d.keep_unread_copy);

  ASSERT_TRUE(d.save());
  EXPECT_EQ(read(file), "[通道]\r\nseconds=123\r\n");
  EXPECT_EQ(read(dir / path_from_utf8("設定.ini.bak1")), bad);
  EXPECT_EQ(names(), (std::vector<std::string>{"設定.ini", "設定.ini.bak1"}));
}

TEST_F(IniFile, AnotherUsersFileInAStickyFolderGetsNoCopy) {
  // In a folder like /tmp another user's file the user may write (0666)
  // still cannot be replaced there. Saves that fail must not keep copies of
  // it: the user could not remove them again, and each run would add one.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (a file of another user)";
  const std::string bad = "[通道]\nseconds=\xFF\n";
  write(file, bad);
  ASSERT_EQ(::chown(file.c_str(), 23451, 23451), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);

  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(23452) != 0 || ::setuid(23452) != 0) ::_exit(64);
    int refused = 0;
    for (int run = 0; run < 2; ++run) {
      IniDoc d = IniDoc::load_from(file);
      if (!d.keep_unread_copy || !d.set("通道", "seconds", "123")) ::_exit(65);
      if (!d.save()) ++refused;
    }
    ::_exit(refused);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 64) << "could not become the saving user";
  ASSERT_NE(WEXITSTATUS(status), 65) << "the file was not loaded as one to keep a copy of";
  EXPECT_EQ(WEXITSTATUS(status), 2) << "saves refused";
  EXPECT_EQ(names(), std::vector<std::string>{"設定.ini"});
  EXPECT_EQ(read(file), bad);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 23451u);
}

TEST_F(IniFile, FileKindsAndModes) {
  // What a save does with what stands at the settings file's name: only a
  // regular file we may write is replaced (through links), new files get the
  // umask's mode, and nothing else is touched or copied.
  struct Case {
    const char* name;
    std::function<bool(const fs::path& file, const fs::path& dir)> make;  // false: skip
    mode_t umask_value;
    bool saved;
    std::function<void(const fs::path& file, const fs::path& dir)> check;
  };
  const auto mode_of = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  const auto type_of = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & S_IFMT;
  };
  const std::string old_text = "[通道]\r\nseconds=5\r\n";
  const std::string new_text = "[通道]\r\nseconds=123\r\n";
  const Case cases[] = {
      {"new file, umask 077", [](auto&, auto&) { return true; }, 077, true,
       [&](auto& f, auto&) { EXPECT_EQ(mode_of(f), 0600u); }},
      {"new file, umask 022", [](auto&, auto&) { return true; }, 022, true,
       [&](auto& f, auto&) { EXPECT_EQ(mode_of(f), 0644u); }},
      {"existing 0640",
       [&](auto& f, auto&) {
         write(f, old_text);
         return ::chmod(f.c_str(), 0640) == 0;
       },
       022, true, [&](auto& f, auto&) { EXPECT_EQ(mode_of(f), 0640u); }},
      {"read-only 0444",
       [&](auto& f, auto&) {
         write(f, old_text);
         return ::chmod(f.c_str(), 0444) == 0;
       },
       022, false,
       [&](auto& f, auto&) {
         EXPECT_EQ(read(f), old_text);
         EXPECT_EQ(mode_of(f), 0444u);
       }},
      {"link to a character device",
       [](auto& f, auto& d) {
         // A private device node with /dev/null's numbers (needs root).
         if (::mknod((d / "dev").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return false;
         fs::create_symlink(d / "dev", f);
         return true;
       },
       022, false,
       [&](auto& f, auto& d) {
         EXPECT_EQ(type_of(d / "dev"), static_cast<mode_t>(S_IFCHR));
         EXPECT_EQ(type_of(f), static_cast<mode_t>(S_IFLNK));
       }},
      {"FIFO", [](auto& f, auto&) { return ::mkfifo(f.c_str(), 0644) == 0; }, 022, false,
       [&](auto& f, auto&) { EXPECT_EQ(type_of(f), static_cast<mode_t>(S_IFIFO)); }},
      {"dangling link",
       [](auto& f, auto& d) {
         fs::create_symlink(d / "elsewhere.ini", f);
         return true;
       },
       022, true,
       [&](auto& f, auto& d) {
         EXPECT_EQ(type_of(f), static_cast<mode_t>(S_IFLNK));
         EXPECT_EQ(read(d / "elsewhere.ini"), new_text);
       }},
      {"link loop",
       [](auto& f, auto& d) {
         fs::create_symlink(d / "b", f);
         fs::create_symlink(f, d / "b");
         return true;
       },
       022, false,
       [&](auto& f, auto& d) {
         EXPECT_EQ(type_of(f), static_cast<mode_t>(S_IFLNK));
         EXPECT_EQ(type_of(d / "b"), static_cast<mode_t>(S_IFLNK));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directory(dir);
    if (!c.make(file, dir)) {
      std::printf("note: case \"%s\" not tried here\n", c.name);
      continue;
    }
    const auto before = names();
    IniDoc d = IniDoc::load_from(file);  // never blocks, whatever is there
    const std::vector<std::string> lines = d.lines();
    d.set("通道", "seconds", "123");
    const auto doc_before_save = d.lines();
    const mode_t old_mask = ::umask(c.umask_value);
    const bool saved = d.save();
    ::umask(old_mask);
    EXPECT_EQ(saved, c.saved);
    if (saved) {
      EXPECT_EQ(read(file), new_text);
    } else {
      EXPECT_EQ(names(), before);  // no copy, no temporary, nothing replaced
      EXPECT_EQ(d.lines(), doc_before_save);
    }
    c.check(file, dir);
  }
}

TEST_F(IniFile, SavePreservesPermissionsAndFollowsLinks) {
  const fs::path real = dir / "real.ini";
  write(real, "a=1\n");
  ::chmod(real.c_str(), 0600);
  fs::create_symlink(real, file);
  IniDoc d = IniDoc::load_from(file);
  d.set("", "a", "2");
  ASSERT_TRUE(d.save());
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(read(real), "a=2\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IniFile, AnotherUsersLinkInAStickyOpenFolderIsNeitherReadNorWritten) {
  // Anyone may plant a link in a folder like /tmp: the settings of the run
  // are the defaults then, and nothing is written or copied anywhere.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (a link of another user)";
  const fs::path victim = dir / "victim";
  fs::create_directory(victim);
  const fs::path target = victim / "notes.txt";
  const std::string text = "[通道]\nseconds=5\n";
  write(target, text);
  fs::create_symlink(target, file);
  ASSERT_EQ(::lchown(file.c_str(), 23451, 23451), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  const std::vector<std::string> before = names();

  IniDoc d = IniDoc::load_from(file);
  EXPECT_TRUE(d.lines().empty());
  EXPECT_EQ(d.get("通道", "seconds"), std::nullopt);
  ASSERT_TRUE(d.set("通道", "seconds", "123"));
  ASSERT_TRUE(d.remember_state());
  EXPECT_FALSE(d.save());
  EXPECT_EQ(read(target), text);
  EXPECT_EQ(names(), before);
  EXPECT_EQ(fs::directory_iterator(victim)->path(), target);
  EXPECT_EQ(std::distance(fs::directory_iterator(victim), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace miravel
