// The open-file dialog's helper protocol, against fake helpers (shell
// commands) that answer the way the real one can, or cannot.
#include "platform/file_chooser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace miravel {
namespace {

using Status = ChooserResult::Status;

TEST(ChooserProtocol, WhatExitAndOutputMean) {
  using namespace std::string_view_literals;
  struct Case {
    std::optional<int> exit;
    std::string_view output;
    bool over_cap;
    Status status;
    std::string_view path;
  };
  const Case cases[] = {
      {0, "/tmp/a one.JPG\0"sv, false, Status::chosen, "/tmp/a one.JPG"},
      {0, "/tmp/終點 風光/b.png\0"sv, false, Status::chosen, "/tmp/終點 風光/b.png"},
      {0, "/tmp/say \"hi\".mp3\0"sv, false, Status::chosen, "/tmp/say \"hi\".mp3"},  // kept: the player refuses it
      {0, "/tmp/caf\xE9.wav\0"sv, false, Status::chosen, "/tmp/caf\xEF\xBF\xBD.wav"},
      {1, ""sv, false, Status::cancelled, ""},
      {1, "/tmp/x\0"sv, false, Status::cancelled, ""},
      {2, ""sv, false, Status::failed, ""},
      {0, ""sv, false, Status::failed, ""},                     // nothing written
      {0, "\0"sv, false, Status::failed, ""},                   // an empty path
      {0, "/tmp/x"sv, false, Status::failed, ""},               // no NUL
      {0, "/tmp/x\0/tmp/y\0"sv, false, Status::failed, ""},     // two paths
      {0, "/tmp/x\0"sv, true, Status::failed, ""},              // more than the cap came
      {std::nullopt, "/tmp/x\0"sv, false, Status::failed, ""},  // killed by a signal
      {3, "/tmp/x\0"sv, false, Status::failed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output));
    const ChooserResult r = chooser_result(c.exit, c.output, c.over_cap);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.path, c.path);
  }
}

TEST(ChooserProtocol, PathBytesAsText) {
  EXPECT_EQ(text_from_path_bytes("/a/終點風光/b.jpg"), "/a/終點風光/b.jpg");
  // A lone continuation byte, a cut sequence, an overlong form, a surrogate
  // and a value past U+10FFFF: one U+FFFD per byte that starts no sequence.
  EXPECT_EQ(text_from_path_bytes("a\x80z"), "a\uFFFDz");
  EXPECT_EQ(text_from_path_bytes("a\xE7\xB5z"), "a\uFFFD\uFFFDz");
  EXPECT_EQ(text_from_path_bytes("\xC0\xAF"), "\uFFFD\uFFFD");
  EXPECT_EQ(text_from_path_bytes("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(text_from_path_bytes("\xF4\x90\x80\x80"), "\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(text_from_path_bytes("\xF0\x9F\x8E\xB5"), "\xF0\x9F\x8E\xB5");
}

TEST(ChooserProtocol, CommandIsTheProgramItself) {
  const std::vector<std::string> c = chooser_command(FileChooserKind::sound);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[1], "--choose-file");
  EXPECT_EQ(c[2], "sound");
  EXPECT_EQ(c[3], std::to_string(getpid()));
  EXPECT_EQ(chooser_command(FileChooserKind::picture)[2], "picture");
}

// Polls as the frame loop does until the helper has answered.
ChooserResult run_fake(const std::string& script) {
  std::optional<ChooserProcess> p = ChooserProcess::start({"/bin/sh", "-c", script});
  EXPECT_TRUE(p.has_value());
  if (!p) return {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::optional<ChooserResult> r = p->poll()) {
      EXPECT_EQ(p->poll()->status, r->status);  // the same answer from then on
      return *r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the helper did not finish";
  return {};
}

TEST(ChooserProcess, AnswersOfAFakeHelper) {
  struct Case {
    const char* name;
    std::string script;
    Status status;
    std::string path;
  };
  const Case cases[] = {
      {"chosen", "printf '/tmp/a one.JPG\\0'", Status::chosen, "/tmp/a one.JPG"},
      {"chosen late", "sleep 0.2; printf '/tmp/終點 風光/x.png\\0'", Status::chosen, "/tmp/終點 風光/x.png"},
      {"line feed kept for the caller", "printf '/tmp/a\\nb.png\\0'", Status::chosen, "/tmp/a\nb.png"},
      {"cancelled", "exit 1", Status::cancelled, ""},
      {"cannot start", "exit 2", Status::failed, ""},
      {"crashed", "printf '/tmp/half'; kill -SEGV $$", Status::failed, ""},
      {"no NUL", "printf '/tmp/a.png'", Status::failed, ""},
      {"oversized", "head -c 70000 /dev/zero | tr '\\0' a; printf '\\0'", Status::failed, ""},
      {"oversized, never ending", "while :; do printf aaaaaaaaaaaaaaaa; done", Status::failed, ""},
      // A child of the helper that keeps the pipe open does not hold up the answer.
      {"pipe held by a grandchild", "sleep 3 & printf '/tmp/b.png\\0'", Status::chosen, "/tmp/b.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChooserResult r = run_fake(c.script);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.path, c.path);
  }
}

TEST(ChooserProcess, HelperGetsNullStdioAndNoOtherDescriptor) {
  // A descriptor of this process without close-on-exec must stay here.
  const int open_here = open("/dev/zero", O_RDONLY);
  ASSERT_GE(open_here, 0);
  // The fake reports its standard input and error and its open descriptors.
  const ChooserResult r = run_fake(
      "printf '%s|%s|%s\\0' \"$(readlink /proc/$$/fd/0)\" \"$(readlink /proc/$$/fd/2)\" "
      "\"$(ls /proc/$$/fd | sort -n | tr '\\n' ' ')\"");
  close(open_here);
  ASSERT_EQ(r.status, Status::chosen);
  // The command substitution itself adds one pipe to the shell's descriptors
  // while it runs.
  EXPECT_EQ(r.path, "/dev/null|/dev/null|0 1 2 3 ");
}

TEST(ChooserProcess, MissingProgramOrEndedEarly) {
  // posix_spawn reports a missing program either at once or as exit 127.
  std::optional<ChooserProcess> p = ChooserProcess::start({"/nonexistent/miravel", "--choose-file", "picture"});
  if (p) {
    std::optional<ChooserResult> r;
    for (int i = 0; i < 2000 && !r; ++i) {
      r = p->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, Status::failed);
  }
  EXPECT_FALSE(ChooserProcess::start({}).has_value());

  // A helper dropped while it runs is ended and reaped, not left behind.
  pid_t pid = -1;
  {
    std::optional<ChooserProcess> q = ChooserProcess::start({"/bin/sh", "-c", "sleep 30"});
    ASSERT_TRUE(q.has_value());
    pid = q->pid();
    EXPECT_FALSE(q->poll().has_value());
  }
  EXPECT_NE(kill(pid, 0), 0);  // gone, zombie included
}

// Sets environment variables for one test and puts them back after it.
class ScopedVariables {
 public:
  explicit ScopedVariables(std::vector<std::pair<const char*, const char*>> values) {
    for (const char* name :
         {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name, value, 1);
  }
  ~ScopedVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

std::string variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Every path under `root`, folders included, relative to it.
std::vector<std::string> tree(const std::filesystem::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    out.push_back(it->path().lexically_relative(root).native());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ChooserScratch, ToolkitFoldersPointAwayFromHome) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/miravel-scratch-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path work = tmpl;
  const fs::path tmp = work / "tmp";
  fs::create_directories(tmp);
  // A home with a config folder but no gtk-3.0, one with gtk-3.0 and its
  // bookmarks, and a home that does not exist.
  const fs::path plain = work / "plain", with_gtk = work / "gtk", missing = work / "missing";
  fs::create_directories(plain / ".config" / "fontconfig");
  std::ofstream(plain / ".config" / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/m\"\n";
  fs::create_directories(with_gtk / ".config" / "gtk-3.0");
  std::ofstream(with_gtk / ".config" / "gtk-3.0" / "bookmarks") << "file:///tmp tmp\n";
  struct Case {
    fs::path home;
    bool config_kept;
    std::vector<std::string> links;  // the private config folder's entries
  };
  const Case cases[] = {
      {plain, false, {"fontconfig", "user-dirs.dirs"}},
      {with_gtk, true, {}},
      {missing, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home.native());
    const std::vector<std::string> home_before = tree(c.home);
    ScopedVariables vars({{"HOME", c.home.c_str()}, {"TMPDIR", tmp.c_str()}});
    std::optional<ChooserScratch> s = ChooserScratch::set_up();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->root().parent_path(), tmp);
    EXPECT_EQ(variable("XDG_DATA_HOME"), (s->root() / "data").native());
    EXPECT_EQ(variable("XDG_CACHE_HOME"), (s->root() / "cache").native());
    EXPECT_EQ(variable("XDG_STATE_HOME"), (s->root() / "state").native());
    if (c.config_kept) {
      EXPECT_EQ(variable("XDG_CONFIG_HOME"), "");
      EXPECT_EQ(tree(s->root()), std::vector<std::string>{});
    } else {
      const fs::path config = s->root() / "config";
      EXPECT_EQ(variable("XDG_CONFIG_HOME"), config.native());
      EXPECT_EQ(tree(config), c.links);
      for (const std::string& l : c.links) EXPECT_EQ(fs::read_symlink(config / l), c.home / ".config" / l);
    }
    EXPECT_EQ(tree(c.home), home_before);
    EXPECT_EQ(fs::exists(c.home), c.home != missing);
    // What the toolkit writes goes with the folder, links but not their targets.
    fs::create_directories(s->root() / "data" / "sub");
    std::ofstream(s->root() / "data" / "sub" / "recently-used.xbel") << "<xbel/>";
    s->remove_all();
    EXPECT_FALSE(fs::exists(s->root()));
    EXPECT_EQ(tree(c.home), home_before);
  }
  // The config folder named by XDG_CONFIG_HOME is the one looked at.
  {
    ScopedVariables vars(
        {{"HOME", missing.c_str()}, {"TMPDIR", tmp.c_str()}, {"XDG_CONFIG_HOME", (with_gtk / ".config").c_str()}});
    std::optional<ChooserScratch> s = ChooserScratch::set_up();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(variable("XDG_CONFIG_HOME"), (with_gtk / ".config").native());
    s->remove_all();
  }
  EXPECT_EQ(tree(tmp), std::vector<std::string>{});
  fs::remove_all(work);
}

}  // namespace
}  // namespace miravel
