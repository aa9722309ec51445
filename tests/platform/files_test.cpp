// Replacing and reading files where other users share the folders: groups
// kept for group members, and links in sticky world-writable folders.
#include "platform/files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace miravel {
namespace {

namespace fs = std::filesystem;

// Ids nobody on a test machine uses.
constexpr uid_t OTHER_USER = 23451;
constexpr uid_t SAVING_USER = 23452;
constexpr gid_t SAVERS_OWN_GROUP = 23453;
constexpr gid_t SHARED_GROUP = 23454;

class SharedFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root (files of other users)";
    char tmpl[] = "/tmp/miravel-files-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }
  static void write(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every name below `dir`, links included, as text.
  std::vector<std::string> tree() const {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
      out.push_back(it->path().lexically_relative(dir).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir;
};

TEST_F(SharedFolders, GroupMemberKeepsTheFilesGroup) {
  // A file of another user that a group shares (0664), in a folder anyone
  // may write and without setgid: a member of the group saves it.
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  const fs::path file = dir / "shared.ini";
  write(file, "a=1\n");
  ASSERT_EQ(::chown(file.c_str(), OTHER_USER, SHARED_GROUP), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);

  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const gid_t groups[] = {SHARED_GROUP};
    if (::setgroups(1, groups) != 0 || ::setgid(SAVERS_OWN_GROUP) != 0 || ::setuid(SAVING_USER) != 0) ::_exit(2);
    ::_exit(replace_file_atomically(file, "a=2\n") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "2: could not become the saving user";

  EXPECT_EQ(read(file), "a=2\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, SAVING_USER);  // giving it away is root's alone
  EXPECT_EQ(st.st_gid, SHARED_GROUP);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

TEST_F(SharedFolders, LinksInStickyWorldWritableFoldersOnlyFromTheUserOrTheFoldersOwner) {
  // The settings file's folder, and a file elsewhere that a link may lead to.
  const fs::path app = dir / "app";
  const fs::path file = app / "settings.ini";
  const fs::path elsewhere = dir / "elsewhere";
  const fs::path target = elsewhere / "target";
  const std::string old_text = "kept\n";
  const std::string new_text = "new\n";

  struct Case {
    const char* name;
    mode_t folder_mode;
    uid_t folder_owner;
    std::function<void()> make;  // the links, with `app` still open to all
    bool followed;
  };
  const auto planted = [&](const fs::path& link, const fs::path& to, uid_t owner) {
    fs::create_symlink(to, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
  };
  const Case cases[] = {
      {"another user's link", 01777, 0, [&] { planted(file, target, OTHER_USER); }, false},
      {"another user's link to nothing yet", 01777, 0,
       [&] {
         fs::remove(target);
         planted(file, target, OTHER_USER);
       },
       false},
      {"another user's link later in the chain", 01777, 0,
       [&] {
         planted(file, "hop", 0);
         planted(app / "hop", target, OTHER_USER);
       },
       false},
      {"another user's link as a folder on the way", 01777, 0,
       [&] {
         planted(file, "sub/target", 0);
         planted(app / "sub", elsewhere, OTHER_USER);
       },
       false},
      {"the user's own link", 01777, OTHER_USER, [&] { planted(file, target, 0); }, true},
      {"the folder owner's link", 01777, OTHER_USER, [&] { planted(file, target, OTHER_USER); }, true},
      {"a folder that is not sticky", 0777, 0, [&] { planted(file, target, OTHER_USER); }, true},
      {"a sticky folder not open to all", 01775, 0, [&] { planted(file, target, OTHER_USER); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(app);
    fs::remove_all(elsewhere);
    fs::create_directory(app);
    fs::create_directory(elsewhere);
    write(target, old_text);
    c.make();
    ASSERT_EQ(::chown(app.c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod(app.c_str(), c.folder_mode), 0);
    const bool target_there = fs::exists(target);
    const std::vector<std::string> before = tree();

    const FileRead got = read_whole_file(file);
    const std::optional<fs::path> copy = keep_backup_copy(file);
    const bool replaced = replace_file_atomically(file, new_text);

    if (c.followed) {
      EXPECT_EQ(got.status, FileRead::Status::Ok);
      EXPECT_EQ(got.bytes, old_text);
      ASSERT_TRUE(copy.has_value());
      EXPECT_EQ(copy->parent_path(), elsewhere);
      EXPECT_EQ(read(*copy), old_text);
      EXPECT_TRUE(replaced);
      EXPECT_EQ(read(target), new_text);
    } else {
      // Neither read nor written, and nothing made anywhere.
      EXPECT_EQ(got.status, FileRead::Status::Unreadable);
      EXPECT_TRUE(got.bytes.empty());
      EXPECT_FALSE(copy.has_value());
      EXPECT_FALSE(replaced);
      EXPECT_FALSE(replace_target(file).has_value());
      EXPECT_EQ(tree(), before);
      EXPECT_EQ(fs::exists(target), target_there);
      if (target_there) {
        EXPECT_EQ(read(target), old_text);
      }
    }
  }
}

}  // namespace
}  // namespace miravel
