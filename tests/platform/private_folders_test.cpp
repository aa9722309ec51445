// The process's own folders under the temporary folder: named after the
// process, made in /tmp when TMPDIR cannot hold them, and those of processes
// that are gone removed by the next one.
#include "platform/private_folders.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace miravel::platform {
namespace {

namespace fs = std::filesystem;

// The pid of a process that has ended (and was reaped).
pid_t gone_pid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST(PrivateFolders, NamedAfterTheProcessAndThoseOfEndedOnesRemoved) {
  char tmpl[] = "/tmp/miravel-folders-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path tmp = tmpl;
  const std::string gone = std::to_string(gone_pid());
  // Left by a process that is gone, one whose process runs (pid 1), a file
  // named like a folder, and names of other shapes.
  const fs::path stale = tmp / ("miravel-test-" + gone + "-a1b2c3");
  fs::create_directories(stale / "mesa_shader_cache" / "ab");
  std::ofstream(stale / "mesa_shader_cache" / "ab" / "entry") << "x";
  const fs::path running = tmp / "miravel-test-1-a1b2c3";
  fs::create_directory(running);
  const fs::path file = tmp / ("miravel-test-" + gone + "-zzzzzz");
  std::ofstream(file) << "x";
  const fs::path other = tmp / ("miravel-test-" + gone + "-toolong");
  fs::create_directory(other);
  const fs::path other_prefix = tmp / ("miravel-else-" + gone + "-a1b2c3");
  fs::create_directory(other_prefix);

  setenv("TMPDIR", tmp.c_str(), 1);
  const std::optional<fs::path> made = make_private_folder("miravel-test");
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->parent_path(), tmp);
  EXPECT_EQ(private_folder_pid(made->filename().native(), "miravel-test"), getpid());
  EXPECT_TRUE(fs::is_directory(*made));
  EXPECT_FALSE(fs::exists(stale));
  for (const fs::path& kept : {running, file, other, other_prefix}) EXPECT_TRUE(fs::exists(kept)) << kept;

  // A TMPDIR that cannot hold it: /tmp.
  setenv("TMPDIR", (tmp / "missing").c_str(), 1);
  const std::optional<fs::path> fallback = make_private_folder("miravel-test");
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->parent_path(), fs::path("/tmp"));
  unsetenv("TMPDIR");

  remove_private_folders();
  EXPECT_FALSE(fs::exists(*made));
  EXPECT_FALSE(fs::exists(*fallback));
  fs::remove_all(tmp);
}

TEST(PrivateFolders, ProcessIdOfAName) {
  EXPECT_EQ(private_folder_pid("miravel-shaders-4242-Ab3dE9", "miravel-shaders"), 4242);
  for (const char* name : {"miravel-shaders-Ab3dE9", "miravel-shaders-4242-Ab3d", "miravel-shaders-4242-Ab3dE9x",
                           "miravel-shaders--Ab3dE9", "miravel-shaders-42x2-Ab3dE9", "miravel-chooser-4242-Ab3dE9",
                           "miravel-shaders-4242_Ab3dE9", ""}) {
    EXPECT_EQ(private_folder_pid(name, "miravel-shaders"), 0) << name;
  }
}

}  // namespace
}  // namespace miravel::platform
