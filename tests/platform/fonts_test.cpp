/*
 * Tests the font loader against small fake font files written into a per-test temporary folder,
 * and against the real Debian and Windows candidate lists. A FontDefinitions object starts from
 * default_font_definitions(). load_first_font then tries a list of (file, face) candidates in
 * order and registers the first readable one under a key. set_up_font_definitions builds the
 * proportional, monospace, thin and strong families from whichever candidate files load. The
 * Debian tests skip when the Noto packages aren't installed.
 */
#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace miravel::fonts;

namespace {

// Smallest byte strings that pass for a font: an sfnt header with one table
// entry, or a collection header pointing at such a header.
std::string fake_font(char marker) {
  // The sfnt header is 12 bytes and the marker 16 more, so each fake font is 28 bytes with the
  // marker starting at index 12; the replacement test checks exactly those two numbers.
  std::string s("\x00\x01\x00\x00\x00\x01\x00\x10\x00\x00\x00\x00", 12);
  s += std::string(16, marker);
  return s;
}
// With faces = 4 the header is 12 + 4 * 4 = 28 bytes, so every face offset points at byte 28,
// where the one fake font follows; face indices 0 to 3 exist and 4 does not.
std::string fake_collection(int faces) {
  std::string s = "ttcf";
  s += std::string("\x00\x01\x00\x00", 4);
  s += std::string("\x00\x00\x00", 3) + char(faces);
  const int header = 12 + 4 * faces;
  for (int i = 0; i < faces; ++i) s += std::string("\x00\x00\x00", 3) + char(header);
  s += fake_font('c');
  return s;
}

class FontFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and different tests from sharing one folder,
    // since TearDown deletes it whole.
    dir_ = fs::temp_directory_path() / ("miravel_fonts_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before any
  // load reads the file.
  void put(const std::string& name, const std::string& bytes) { std::ofstream(dir_ / name, std::ios::binary) << bytes; }
  // Returns only the file name of the registered path, or an empty string when the key was never
  // registered.
  std::string registered(const FontDefinitions& d, const std::string& key) {
    auto it = d.font_data.find(key);
    return it == d.font_data.end() ? "" : fs::path(it->second.path).filename().string();
  }
  fs::path dir_;
};

// Keeps the Windows candidate file names but points the folder at the test directory, so tests
// decide which of those files exist.
FontCandidates windows_names_in(const fs::path& dir) {
  FontCandidates c = windows_font_candidates("C:\\W");
  c.folder = dir;
  return c;
}

}  // namespace

TEST_F(FontFolder, FirstReadableCandidateWinsInOrder) {
  const std::vector<FontCandidate> names = {{"a.ttf", 0}, {"b.ttf", 0}, {"c.ttf", 0}};
  struct Case {
    std::vector<std::string> present;
    std::string bad;
    std::string want;
  };
  const Case cases[] = {
      {{"a.ttf", "b.ttf", "c.ttf"}, "", "a.ttf"},
      {{"b.ttf", "c.ttf"}, "", "b.ttf"},
      {{"c.ttf"}, "", "c.ttf"},
      {{"b.ttf", "c.ttf"}, "a.ttf", "b.ttf"},  // not a font: skipped
      {{}, "a.ttf", ""},
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    // The folder is emptied for each case so files from an earlier case cannot satisfy a later
    // one.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& f : c.present) put(f, fake_font('x'));
    if (!c.bad.empty()) put(c.bad, "this is not a font file at all");
    FontDefinitions d = default_font_definitions();
    const bool ok = load_first_font(dir_, d, "k", names);
    EXPECT_EQ(ok, !c.want.empty());
    EXPECT_EQ(registered(d, "k"), c.want);
    // After a failed load the map is expected to hold only one entry, so nothing was added under
    // "k" when no candidate could be read.
    if (!ok) {
      EXPECT_EQ(d.font_data.size(), 1u);
    }
  }
}

TEST_F(FontFolder, ReplacesSameKeyAndRejectsEmptyOrTruncated) {
  put("one.ttf", fake_font('1'));
  put("two.ttf", fake_font('2'));
  put("empty.ttf", "");
  // Only 20 of the 28 bytes are kept, so the file is truncated inside its table entry and must be
  // skipped like the empty file.
  put("short.ttf", fake_font('3').substr(0, 20));
  FontDefinitions d = default_font_definitions();
  const FontCandidate one[] = {{"one.ttf", 0}};
  const FontCandidate two[] = {{"empty.ttf", 0}, {"short.ttf", 0}, {"two.ttf", 0}};
  ASSERT_TRUE(load_first_font(dir_, d, "k", one));
  // The second list registers under the same key: empty.ttf and short.ttf are rejected, and
  // two.ttf replaces one.ttf rather than being added beside it.
  ASSERT_TRUE(load_first_font(dir_, d, "k", two));
  EXPECT_EQ(registered(d, "k"), "two.ttf");
  EXPECT_EQ(d.font_data.at("k").bytes->size(), 28u);
  EXPECT_EQ(d.font_data.at("k").bytes->data()[12], '2');
}

TEST_F(FontFolder, CollectionFaceMustExist) {
  put("c.ttc", fake_collection(4));
  FontDefinitions d = default_font_definitions();
  const FontCandidate face4[] = {{"c.ttc", 4}};
  const FontCandidate face3[] = {{"c.ttc", 3}};
  // Face 4 is past the four faces of the collection, so the load fails even though the file itself
  // is readable.
  EXPECT_FALSE(load_first_font(dir_, d, "k", face4));
  ASSERT_TRUE(load_first_font(dir_, d, "k", face3));
  EXPECT_EQ(d.font_data.at("k").face_index, 3);
}

TEST_F(FontFolder, FamiliesFollowWhatCouldBeRead) {
  using V = std::vector<std::string>;
  // strong: empty when the family must be absent (no heavier CJK face).
  struct Case {
    std::vector<std::string> files;
    V prop;
    V thin;
    std::string cjk;
    std::string latin;
    // Defaults to empty, so cases that list only the first five fields expect no strong family.
    V strong = {};
  };
  const Case cases[] = {
      {{}, {"default"}, {"default"}, "", ""},
      {{"mingliu.ttc"}, {"cjk", "default"}, {"cjk", "default"}, "mingliu.ttc", ""},
      {{"msyh.ttc", "segoeuisl.ttf", "segoeui.ttf"},
       {"cjk", "default"},
       {"latin_thin", "cjk", "default"},
       "msyh.ttc",
       "segoeuisl.ttf"},
      {{"msjh.ttc", "mingliu.ttc", "segoeuil.ttf", "msjhl.ttc"},
       {"cjk", "default"},
       {"latin_thin", "cjk_thin", "cjk", "default"},
       "msjh.ttc",
       "segoeuil.ttf"},
      {{"msjhl.ttc"}, {"default"}, {"cjk_thin", "default"}, "", ""},
      // Strong text: the heavier faces before the proportional family; a
      // bold Latin face alone makes no strong family.
      {{"msjh.ttc", "msjhbd.ttc", "segoeuib.ttf"},
       {"cjk", "default"},
       {"cjk", "default"},
       "msjh.ttc",
       "",
       {"latin_strong", "cjk_strong", "cjk", "default"}},
      {{"msjh.ttc", "msjhbd.ttc"},
       {"cjk", "default"},
       {"cjk", "default"},
       "msjh.ttc",
       "",
       {"cjk_strong", "cjk", "default"}},
      {{"msjh.ttc", "segoeuib.ttf"}, {"cjk", "default"}, {"cjk", "default"}, "msjh.ttc", ""},
      {{"msjhbd.ttc"}, {"default"}, {"default"}, "", "", {"cjk_strong", "default"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& f : c.files) put(f, fake_font('f'));
    // Every file is written with the same fake font bytes, so only the set of file names present
    // decides the families.
    const FontDefinitions d = set_up_font_definitions(windows_names_in(dir_));
    EXPECT_EQ(*d.family(FAMILY_PROPORTIONAL), c.prop);
    // Monospace is expected to match proportional in every case.
    EXPECT_EQ(*d.family(FAMILY_MONOSPACE), c.prop);
    EXPECT_EQ(*d.family(FAMILY_THIN), c.thin);
    EXPECT_EQ(registered(d, "cjk"), c.cjk);
    EXPECT_EQ(registered(d, "latin_thin"), c.latin);
    // When no strong family is expected, the latin_strong key must not be registered either, even
    // if segoeuib.ttf exists.
    if (c.strong.empty()) {
      EXPECT_EQ(d.family(FAMILY_STRONG), nullptr);
      EXPECT_EQ(registered(d, "latin_strong"), "");
    } else {
      ASSERT_NE(d.family(FAMILY_STRONG), nullptr);
      EXPECT_EQ(*d.family(FAMILY_STRONG), c.strong);
    }
  }
}

TEST(FontCandidatesTest, WindowsFolderFromWindir) {
  EXPECT_EQ(windows_font_candidates("D:\\Win").folder.string() + "\\" + windows_font_candidates("D:\\Win").cjk[0].file,
            "D:\\Win\\Fonts\\msjh.ttc");
  // Both a null windir and the byte string below fall back to the default Windows folder, while
  // the next case keeps its non-ASCII bytes in the path.
  EXPECT_EQ(windows_font_candidates(nullptr).folder.string(), "C:\\Windows\\Fonts");
  EXPECT_EQ(windows_font_candidates("\xff\xfe").folder.string(), "C:\\Windows\\Fonts");
  EXPECT_EQ(windows_font_candidates("D:\\\xe8\xa6\x96").folder.string(), "D:\\\xe8\xa6\x96\\Fonts");
}

TEST(FontCandidatesTest, DebianCjkIsTraditionalChineseFaceWhenInstalled) {
  const FontCandidates c = debian_font_candidates();
  FontDefinitions d = default_font_definitions();
  // Skips rather than fails when the package is absent, so the test passes on machines without
  // these fonts.
  if (!fs::exists(c.folder / c.cjk[0].file)) GTEST_SKIP() << "Noto Sans CJK not installed";
  ASSERT_TRUE(load_first_font(c.folder, d, "cjk", c.cjk));
  EXPECT_EQ(d.font_data.at("cjk").face_index, 3);
  // A real collection is over ten million bytes, which tells it apart from the small fake files.
  EXPECT_GT(d.font_data.at("cjk").bytes->size(), 10'000'000u);
}

TEST(FontCandidatesTest, DebianThinCjkIsTheLightTraditionalChineseFace) {
  // The thin family's Chinese characters come from the Light collection's
  // Traditional Chinese face, DemiLight after it; never the regular weight.
  const FontCandidates c = debian_font_candidates();
  // The list sizes and file names are checked before the skip, so they are verified even where the
  // fonts are missing.
  ASSERT_EQ(c.cjk_thin.size(), 2u);
  EXPECT_EQ(c.cjk_thin[0].file, "opentype/noto/NotoSansCJK-Light.ttc");
  EXPECT_EQ(c.cjk_thin[1].file, "opentype/noto/NotoSansCJK-DemiLight.ttc");
  FontDefinitions d = default_font_definitions();
  if (!fs::exists(c.folder / c.cjk_thin[0].file)) GTEST_SKIP() << "fonts-noto-cjk-extra not installed";
  ASSERT_TRUE(load_first_font(c.folder, d, "cjk_thin", c.cjk_thin));
  EXPECT_EQ(d.font_data.at("cjk_thin").face_index, 3);
  EXPECT_NE(d.font_data.at("cjk_thin").path.find("NotoSansCJK-Light.ttc"), std::string::npos);
}

TEST(FontCandidatesTest, DebianStrongFacesAreBoldTraditionalChineseAndDejaVuBold) {
  const FontCandidates c = debian_font_candidates();
  ASSERT_EQ(c.cjk_strong.size(), 2u);
  EXPECT_EQ(c.cjk_strong[0].file, "opentype/noto/NotoSansCJK-Bold.ttc");
  EXPECT_EQ(c.cjk_strong[1].file, "opentype/noto/NotoSansCJK-Medium.ttc");
  ASSERT_EQ(c.latin_strong.size(), 1u);
  EXPECT_EQ(c.latin_strong[0].file, "truetype/dejavu/DejaVuSans-Bold.ttf");
  if (!fs::exists(c.folder / c.cjk_strong[0].file)) GTEST_SKIP() << "Noto Sans CJK Bold not installed";
  // Builds the full definitions from the real Debian list, so the strong family must exist once
  // the Bold collection is installed.
  const FontDefinitions d = set_up_font_definitions(c);
  ASSERT_NE(d.family(FAMILY_STRONG), nullptr);
  EXPECT_EQ(d.font_data.at("cjk_strong").face_index, 3);
  EXPECT_NE(d.font_data.at("cjk_strong").path.find("NotoSansCJK-Bold.ttc"), std::string::npos);
}
