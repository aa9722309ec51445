// Starting other programs: the folder opener, against a recording fake
// xdg-open first in PATH.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace miravel {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Children of this process that have ended but were not waited for.
int zombie_children() {
  int n = 0;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
    const std::string stat = read_text(e.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid() && state == 'Z') ++n;
  }
  return n;
}

class OpenFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("miravel-open-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "bin");
    record_ = dir_ / "record.txt";
    // One line per argument, then the standard streams and the descriptors.
    const fs::path fake = dir_ / "bin" / "xdg-open";
    const std::string out = record_.string() + ".tmp";
    std::ofstream(fake) << "#!/bin/sh\n"
                           "o=$(readlink /proc/$$/fd/1)\n"  // before any redirection
                           "for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done > '" +
                               out +
                               "'\n"
                               // The descriptors, listed by a glob while no redirection is
                               // open, each with what it leads to (the glob's own folder
                               // handle is closed by then and prints nothing).
                               "set -- /proc/$$/fd/*\n"
                               "for f in \"$@\"; do printf '%s ' ${f##*/}; "
                               "if [ ${f##*/} = 1 ]; then echo \"$o\"; else readlink $f || echo; fi; done >> '" +
                               out +
                               "'\n"
                               "mv '" +
                               out + "' '" + record_.string() + "'\n";
    fs::permissions(fake, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  std::string wait_for_record() {
    for (int i = 0; i < 1000 && !fs::exists(record_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return read_text(record_);
  }
  fs::path dir_, record_;
  std::string old_path_;
};

TEST_F(OpenFolder, OneArgumentNullStdioNothingInheritedReaped) {
  const fs::path folder = dir_ / "終點 風光";
  fs::create_directories(folder);
  // A descriptor of this process without close-on-exec must stay here.
  const int open_here = open("/dev/zero", O_RDONLY);
  ASSERT_GE(open_here, 0);
  const bool started = open_folder(folder);
  close(open_here);
  ASSERT_TRUE(started);
  const std::string record = wait_for_record();
  // The folder as the one argument, a space in its name included; standard
  // streams on /dev/null and no other descriptor but the shell's hold on the
  // script it runs.
  std::istringstream lines(record);
  std::vector<std::string> args, fds;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("arg ")) {
      args.push_back(line.substr(4));
    } else if (line.find(' ') + 1 != line.size() && !line.ends_with("/bin/xdg-open")) {
      fds.push_back(line);
    }
  }
  EXPECT_EQ(args, std::vector<std::string>{folder.string()});
  EXPECT_EQ(fds, (std::vector<std::string>{"0 /dev/null", "1 /dev/null", "2 /dev/null"}));
  // Reaped by the opener's own thread.
  int zombies = -1;
  for (int i = 0; i < 400 && zombies != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    zombies = zombie_children();
  }
  EXPECT_EQ(zombies, 0);
}

TEST_F(OpenFolder, ARelativeFolderIsPassedAbsoluteAndAMissingOpenerFails) {
  const fs::path old = fs::current_path();
  fs::current_path(dir_);
  ASSERT_TRUE(open_folder("-x"));  // could read as an option: passed as an absolute path
  fs::current_path(old);
  EXPECT_TRUE(wait_for_record().starts_with("arg " + (dir_ / "-x").string() + "\n"));
  setenv("PATH", (dir_ / "nothing").c_str(), 1);
  EXPECT_FALSE(open_folder(dir_));
  EXPECT_FALSE(open_folder(""));
}

// What this process set for itself only is not what a child sees: it gets
// the user's value back, or none when the user had none.
TEST(ChildEnvironment, TheUsersOwnValuesGoToChildren) {
  setenv("MIRAVEL_TEST_USERS", "users", 1);
  unsetenv("MIRAVEL_TEST_UNSET");
  set_own_environment("MIRAVEL_TEST_USERS", "own");
  set_own_environment("MIRAVEL_TEST_UNSET", "own");
  set_own_environment("MIRAVEL_TEST_USERS", "own again");  // the user's value stays the first one seen
  EXPECT_STREQ(std::getenv("MIRAVEL_TEST_USERS"), "own again");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::optional<pid_t> pid = spawn_quiet({"env"}, fds[1], true);
  close(fds[1]);
  ASSERT_TRUE(pid.has_value());
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  reap(*pid);
  EXPECT_NE(out.find("\nMIRAVEL_TEST_USERS=users\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("MIRAVEL_TEST_UNSET"), std::string::npos);
  EXPECT_NE(out.find("\nPATH="), std::string::npos);  // the rest is passed on
}

}  // namespace
}  // namespace miravel
