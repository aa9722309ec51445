// Which folder entries are exit pictures, and in which order they are listed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "exitview/exit_files.h"
#include "platform/paths.h"

namespace miravel {
namespace {

namespace fs = std::filesystem;

TEST(ExitPictureNames, ExtensionRule) {
  struct Case {
    const char* name;
    bool picture;
  };
  // The extension after the last dot decides, in any letter case. A name with nothing before its
  // only dot, such as .png, is refused, while ..png passes. Bytes that are not valid UTF-8 before
  // png fail.
  for (const Case& c :
       {Case{"a.png", true}, Case{"b.JPG", true}, Case{"c.JpEg", true}, Case{"d.jfif", true}, Case{"e.bmp", true},
        Case{"f.WEBP", true}, Case{".png", false}, Case{"png", false}, Case{"a.", false}, Case{"a.png.", false},
        Case{"a.tiff", false}, Case{"notes.txt", false}, Case{"..png", true}, Case{"x.png.txt", false},
        Case{"y.txt.png", true}, Case{"z.\xff\xfepng", false}, Case{"圖.jpg", true}}) {
    EXPECT_EQ(is_picture_name(c.name), c.picture) << c.name;
  }
}

TEST(ExitPictureFolder, ListsPicturesSortedByBytes) {
  char tmpl[] = "/tmp/miravel-exitlist-XXXXXX";
  // mkdtemp fills in the XXXXXX of tmpl in place and returns it.
  const fs::path dir = mkdtemp(tmpl);
  for (const char* n : {"b.JPG", "a.png", "C.webp", "notes.txt", ".png", "x.tiff", "山.jpg", "Z.bmp"})
    std::ofstream(dir / n) << "x";
  std::vector<std::string> names;
  for (const fs::path& p : list_pictures_in(dir)) {
    EXPECT_EQ(p.parent_path(), dir);
    names.push_back(path_to_utf8(p.filename()));
  }
  // The order is by bytes: upper-case ASCII comes before lower case, and the multi-byte UTF-8 name
  // comes last. The .txt, .tiff and bare .png entries are left out.
  EXPECT_EQ(names, (std::vector<std::string>{"C.webp", "Z.bmp", "a.png", "b.JPG", "山.jpg"}));
  fs::remove_all(dir);
  EXPECT_TRUE(list_pictures_in(dir).empty());  // a missing folder lists nothing
}

std::vector<std::string> listed_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::path& p : list_pictures_in(dir)) names.push_back(path_to_utf8(p.filename()));
  return names;
}

TEST(ExitPictureFolder, OnlyRegularFilesCountLinksFollowed) {
  char tmpl[] = "/tmp/miravel-exitkinds-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  // A link to a name that does not exist and a directory with a picture extension are both left
  // out.
  fs::create_symlink(dir / "gone.jpg", dir / "a.jpg");  // dangling
  fs::create_directory(dir / "d.jpg");
  std::ofstream(dir / "b.png") << "x";
  EXPECT_EQ(listed_names(dir), (std::vector<std::string>{"b.png"}));
  // A link to a picture file counts; links to a folder or to nothing, a FIFO
  // and a link loop do not.
  fs::create_symlink(dir / "b.png", dir / "e.png");
  fs::create_symlink(dir / "d.jpg", dir / "f.jpg");
  ASSERT_EQ(mkfifo((dir / "g.jpg").c_str(), 0600), 0);
  // A link to itself cannot be resolved, so it is left out.
  fs::create_symlink(dir / "h.jpg", dir / "h.jpg");
  EXPECT_EQ(listed_names(dir), (std::vector<std::string>{"b.png", "e.png"}));
  fs::remove_all(dir);
}

TEST(ExitPictureFolder, BesideTheExecutable) {
  const auto folder = exit_picture_folder();
  ASSERT_TRUE(folder.has_value());
  // The folder sits directly in the executable's directory.
  EXPECT_EQ(folder->parent_path(), *executable_dir());
  EXPECT_EQ(path_to_utf8(folder->filename()), "終點風光");
}

}  // namespace
}  // namespace miravel
