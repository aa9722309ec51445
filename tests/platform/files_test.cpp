// Replacing and reading files where other users share the folders: groups
// kept for group members, links in sticky world-writable folders and files
// of others in sticky folders; and names followed by a slash.
#include "platform/files.h"

#include <fcntl.h>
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

class LinkWalk : public ::testing::Test {
 protected:
  void SetUp() override {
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

class SharedFolders : public LinkWalk {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root (files of other users)";
    LinkWalk::SetUp();
  }
};

// What the kernel's own walk gives a reader of `path`.
FileRead::Status kernel_read_status(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::Status::Missing : FileRead::Status::Unreadable;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular ? FileRead::Status::Ok : FileRead::Status::Unreadable;
}

TEST_F(LinkWalk, ANameFollowedByASlashIsAFolder) {
  // "x/" and "x/." name a folder, in the path and in a link's target: a
  // file there is not read or replaced, and no file is made for a new name.
  // A link before the slash is still followed.
  const std::string old_text = "kept\n";
  const std::string new_text = "new\n";
  struct Case {
    const char* path;     // walked, below `dir`
    const char* link_to;  // the target of a link at `path`, or none
    FileRead::Status read;
    const char* replaced;  // the file a save writes, below `dir`; none when refused
  };
  using S = FileRead::Status;
  const Case cases[] = {
      {"real.ini/", nullptr, S::Missing, nullptr},
      {"real.ini/.", nullptr, S::Missing, nullptr},
      {"new.ini/", nullptr, S::Missing, nullptr},
      {"settings.ini", "real.ini/", S::Missing, nullptr},
      {"settings.ini", "real.ini/.", S::Missing, nullptr},
      {"settings.ini", "new.ini/", S::Missing, nullptr},
      {"settings.ini", "new.ini/.", S::Missing, nullptr},
      {"settings.ini", "filelink/", S::Missing, nullptr},
      {"settings.ini", "dirlink/", S::Unreadable, nullptr},
      {"settings.ini", "dirlink/inner.ini", S::Ok, "sub/inner.ini"},
      {"dirlink/./inner.ini", nullptr, S::Ok, "sub/inner.ini"},
      {"settings.ini", "dirlink/new.ini", S::Missing, "sub/new.ini"},
      {"settings.ini", "real.ini", S::Ok, "real.ini"},
      {"settings.ini", "new.ini", S::Missing, "new.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.link_to ? std::string(" -> ") + c.link_to : ""));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    write(dir / "real.ini", old_text);
    write(dir / "sub" / "inner.ini", old_text);
    fs::create_symlink("real.ini", dir / "filelink");
    fs::create_symlink("sub/", dir / "dirlink");
    if (c.link_to) fs::create_symlink(c.link_to, dir / c.path);
    const fs::path path = dir / c.path;
    const std::vector<std::string> before = tree();
    ASSERT_EQ(kernel_read_status(path), c.read) << "the case is not what the kernel says";

    const FileRead got = read_whole_file(path);
    EXPECT_EQ(got.status, c.read);
    EXPECT_EQ(got.bytes, c.read == S::Ok ? old_text : "");
    const std::optional<ReplaceTarget> where = replace_target(path);
    if (c.replaced) {
      ASSERT_TRUE(where.has_value());
      EXPECT_EQ(where->path, dir / c.replaced);
      EXPECT_TRUE(replace_file_atomically(path, new_text));
      EXPECT_EQ(read(dir / c.replaced), new_text);
    } else {
      EXPECT_FALSE(where.has_value());
      EXPECT_FALSE(keep_backup_copy(path).has_value());
      EXPECT_FALSE(replace_file_atomically(path, new_text));
      EXPECT_EQ(tree(), before);
      EXPECT_EQ(read(dir / "real.ini"), old_text);
      EXPECT_EQ(read(dir / "sub" / "inner.ini"), old_text);
    }
  }
}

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

TEST_F(SharedFolders, InAStickyFolderOnlyWhatTheKernelLetsTheUserReplace) {
  // In a sticky folder only the file's owner, the folder's owner or root
  // may rename over a file, whatever the file's mode. What the kernel
  // refuses must be refused before anything is done: a copy of the file
  // kept aside for a save that then fails could not even be removed again.
  // Each case is asked of two equal files: `file` of our functions, `twin`
  // of the kernel (a rename over it).
  const fs::path folder = dir / "shared";
  const fs::path file = folder / "settings.ini";
  const fs::path twin = folder / "twin.ini";
  const std::string old_text = "kept\n";
  struct Case {
    const char* name;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t file_owner;
    bool as_root;  // else as SAVING_USER, a member of SHARED_GROUP
    bool replaced;
  };
  const Case cases[] = {
      {"another user's file open to all", 01777, 0, OTHER_USER, false, false},
      {"a sticky folder open to a group only", 01775, 0, OTHER_USER, false, false},
      {"the user's own file", 01777, 0, SAVING_USER, false, true},
      {"the user's own folder", 01777, SAVING_USER, OTHER_USER, false, true},
      {"a folder that is not sticky", 0777, 0, OTHER_USER, false, true},
      {"root", 01777, OTHER_USER, OTHER_USER, true, true},
  };
  // Bits of the child's exit status.
  enum : int { TARGET = 1, COPY = 2, REPLACED = 4, KERNEL_RENAMED = 8, NOT_THE_USER = 64 };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directory(folder);
    for (const fs::path& p : {file, twin}) {
      write(p, old_text);
      ASSERT_EQ(::chown(p.c_str(), c.file_owner, c.file_owner), 0);
      ASSERT_EQ(::chmod(p.c_str(), 0666), 0);
    }
    ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, SHARED_GROUP), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const std::vector<std::string> before = tree();

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      const gid_t groups[] = {SHARED_GROUP};
      if (!c.as_root && (::setgroups(1, groups) != 0 || ::setgid(SAVERS_OWN_GROUP) != 0 || ::setuid(SAVING_USER) != 0))
        ::_exit(NOT_THE_USER);
      int outcome = 0;
      if (replace_target(file)) outcome |= TARGET;
      if (keep_backup_copy(file)) outcome |= COPY;
      if (replace_file_atomically(file, "new\n")) outcome |= REPLACED;
      const fs::path probe = folder / "probe";
      const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
      if (::rename(probe.c_str(), twin.c_str()) == 0) outcome |= KERNEL_RENAMED;
      else ::unlink(probe.c_str());
      ::_exit(outcome);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int outcome = WEXITSTATUS(status);
    ASSERT_NE(outcome, NOT_THE_USER) << "could not become the saving user";
    ASSERT_EQ((outcome & KERNEL_RENAMED) != 0, c.replaced) << "the case is not what the kernel says";
    EXPECT_EQ(outcome & (TARGET | COPY | REPLACED), c.replaced ? TARGET | COPY | REPLACED : 0);
    if (!c.replaced) {
      EXPECT_EQ(tree(), before);
      EXPECT_EQ(read(file), old_text);
    }
  }
}

}  // namespace
}  // namespace miravel
