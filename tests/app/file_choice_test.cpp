// The pending file choice: which field asked, what lands there, and the
// messages a refused or failed choice leaves; and the short file label.
#include "app/file_choice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace miravel {
namespace {

struct Fields {
  std::string exit_file = "/old/pic.png";
  std::uint8_t exit_on = 0;
  std::string music_file = "/old/music.mp3";
  std::string effect_file = "/old/bell.wav";
  FileChoiceFields refs() { return {exit_file, exit_on, music_file, effect_file}; }
};

std::vector<std::string> fake(const std::string& script) { return {"/bin/sh", "-c", script}; }

// Frames until the dialog has answered.
void wait_for_answer(PendingFileChoice& c, Fields& f) {
  for (int i = 0; i < 2000 && c.open(); ++i) {
    c.poll(f.refs());
    if (c.open()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(c.open());
}

TEST(FileChoice, ChosenPathLandsInTheFieldThatAsked) {
  Fields f;
  PendingFileChoice c;
  ASSERT_TRUE(c.start(FileChoiceField::exit_picture, fake("sleep 0.1; printf '/p/a one.JPG\\0'")));
  EXPECT_TRUE(c.open());
  EXPECT_EQ(c.asking(), FileChoiceField::exit_picture);
  // One dialog at a time: a second start changes nothing.
  EXPECT_FALSE(c.start(FileChoiceField::music_file, fake("printf '/p/x.mp3\\0'")));
  EXPECT_EQ(c.asking(), FileChoiceField::exit_picture);
  wait_for_answer(c, f);
  EXPECT_EQ(f.exit_file, "/p/a one.JPG");
  EXPECT_EQ(f.exit_on, 1);  // a chosen picture switches the exit picture on
  EXPECT_EQ(f.music_file, "/old/music.mp3");

  ASSERT_TRUE(c.start(FileChoiceField::music_file, fake("printf '/p/終點 風光/m.flac\\0'")));
  wait_for_answer(c, f);
  EXPECT_EQ(f.music_file, "/p/終點 風光/m.flac");
  ASSERT_TRUE(c.start(FileChoiceField::effect_file, fake("printf '/p/say \"hi\".wav\\0'")));
  wait_for_answer(c, f);
  EXPECT_EQ(f.effect_file, "/p/say \"hi\".wav");
  for (FileChoiceField field :
       {FileChoiceField::exit_picture, FileChoiceField::music_file, FileChoiceField::effect_file}) {
    EXPECT_FALSE(c.message(field).has_value());
  }
}

TEST(FileChoice, CancelRefusalAndFailureChangeNothing) {
  struct Case {
    const char* name;
    std::string script;
    std::optional<std::string_view> message;
  };
  const Case cases[] = {
      {"cancelled", "exit 1", std::nullopt},
      {"line feed", "printf '/p/a\\nb.wav\\0'", CHOSEN_NAME_HAS_LINE_BREAK},
      {"carriage return", "printf '/p/a\\rb.wav\\0'", CHOSEN_NAME_HAS_LINE_BREAK},
      {"cannot start", "exit 2", CHOOSER_DID_NOT_OPEN},
      {"crashed", "kill -KILL $$", CHOOSER_DID_NOT_OPEN},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Fields f;
    const Fields before = f;
    PendingFileChoice c;
    ASSERT_TRUE(c.start(FileChoiceField::effect_file, fake(k.script)));
    wait_for_answer(c, f);
    EXPECT_EQ(f.exit_file, before.exit_file);
    EXPECT_EQ(f.exit_on, before.exit_on);
    EXPECT_EQ(f.music_file, before.music_file);
    EXPECT_EQ(f.effect_file, before.effect_file);
    EXPECT_EQ(c.message(FileChoiceField::effect_file), k.message);
    EXPECT_FALSE(c.message(FileChoiceField::music_file).has_value());  // only after the button that asked
    // The message stays until the next choice starts.
    c.poll(f.refs());
    EXPECT_EQ(c.message(FileChoiceField::effect_file), k.message);
    ASSERT_TRUE(c.start(FileChoiceField::music_file, fake("exit 1")));
    EXPECT_FALSE(c.message(FileChoiceField::effect_file).has_value());
  }
}

TEST(FileChoice, HelperThatCannotBeSpawnedShowsTheMessage) {
  Fields f;
  PendingFileChoice c;
  EXPECT_FALSE(c.start(FileChoiceField::exit_picture, {}));
  EXPECT_FALSE(c.open());
  EXPECT_EQ(c.message(FileChoiceField::exit_picture), CHOOSER_DID_NOT_OPEN);
}

TEST(FileChoice, ChosenFileLabels) {
  struct Case {
    std::string path;
    std::string label;
  };
  const std::string name26 = "一二三四五六七八九十一二三四五六七八九十一二三四五六";  // 26 characters
  const std::string name30 = name26 + "七八九十";
  const std::string first25 = "一二三四五六七八九十一二三四五六七八九十一二三四五";
  const Case cases[] = {
      {"", "（還沒選）"},
      {"/music/a one.mp3", "a one.mp3"},
      {"/home/u/終點 風光/夕陽.JPG", "夕陽.JPG"},
      {"bare.wav", "bare.wav"},
      {"/d/" + name26, name26},         // 26 characters: whole
      {"/d/" + name30, first25 + "…"},  // more: 25 and "…"
      {"/d/abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz"},
      {"/d/abcdefghijklmnopqrstuvwxyz0", "abcdefghijklmnopqrstuvwxy…"},
      {"/d/\xF0\x9F\x8E\xB5" + name30, "\xF0\x9F\x8E\xB5" + first25.substr(0, 24 * 3) + "…"},
      {"/d/b\xE9.wav", "b\uFFFD.wav"},  // bytes that are not UTF-8 show as U+FFFD
      {"/music/", "music"},             // a trailing slash is not a name
      {"/music/.", "music"},
      {"/music/..", ""},  // no file name
      {"/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(chosen_file_label(c.path), c.label);
  }
}

}  // namespace
}  // namespace miravel
