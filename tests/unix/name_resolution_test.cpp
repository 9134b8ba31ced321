// How ResolveName follows a name, one component at a time, against the
// folders it opens. Unix only: Windows' names are followed by the system.
#include "replace/file/name_resolution.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace remplacer {
namespace {

namespace fs = std::filesystem;
using testing::WriteFile;

class NameResolutionTest : public testing::TempFolderTest {};

TEST_F(NameResolutionTest, ANameLeadsToItsFileFolderAndName) {
  fs::create_directories(PathOf("a/b"));
  WriteFile(PathOf("a/b/f.txt"), "x");
  fs::create_directory_symlink("a/b", PathOf("lien-b"));
  fs::create_symlink("b/f.txt", PathOf("a/lien-f"));
  fs::create_symlink("boucle", PathOf("boucle"));
  // A chain of links: "chaine0" names the file, each next one the one before.
  fs::create_symlink(PathOf("a/b/f.txt"), PathOf("chaine0"));
  for (int i = 1; i <= 40; ++i) {
    fs::create_symlink("chaine" + std::to_string(i - 1), PathOf("chaine" + std::to_string(i)));
  }
  struct Case {
    std::string name;
    int error;
    const char* folder;  // where the location's folder is, relative to the test's
    const char* file_name;
  };
  const Case cases[] = {
      {PathOf("a/b/f.txt"), 0, "a/b", "f.txt"},
      {PathOf("a/./b//f.txt"), 0, "a/b", "f.txt"},
      // ".." is the parent of the folder reached, not of the name's text.
      {PathOf("lien-b/../b/f.txt"), 0, "a/b", "f.txt"},
      {PathOf("lien-b/f.txt"), 0, "a/b", "f.txt"},
      // A link at the end is followed: its target is the file.
      {PathOf("a/lien-f"), 0, "a/b", "f.txt"},
      {PathOf("a/b"), 0, "a/b", "."},
      {PathOf("a/b/"), 0, "a/b", "."},
      {PathOf("a/b/f.txt/"), ENOTDIR, nullptr, nullptr},
      {PathOf("boucle"), ELOOP, nullptr, nullptr},
      {PathOf("chaine39"), 0, "a/b", "f.txt"},  // 40 links
      {PathOf("chaine40"), ELOOP, nullptr, nullptr},
      // Missing at the end: where a new file of that name goes.
      {PathOf("a/b/absent.txt"), kNoSuchFile, "a/b", "absent.txt"},
      {PathOf("a/absent/f.txt"), kNoSuchFile, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<const FileLocation> location;
    EXPECT_EQ(ResolveName(c.name, location), c.error) << std::strerror(c.error);
    ASSERT_EQ(location != nullptr, c.folder != nullptr);
    if (c.folder == nullptr) continue;
    EXPECT_EQ(location->name(), c.file_name);
    struct stat found {
    }, expected{};
    ASSERT_EQ(fstat(location->folder(), &found), 0);
    ASSERT_EQ(stat(PathOf(c.folder).c_str(), &expected), 0);
    EXPECT_TRUE(found.st_dev == expected.st_dev && found.st_ino == expected.st_ino);
    EXPECT_EQ(location->found_status().has_value(), c.error == 0);
  }
}

// A relative name starts from the current folder, and ".." may climb past it.
TEST_F(NameResolutionTest, ARelativeNameStartsFromTheCurrentFolder) {
  fs::create_directories(PathOf("a/b"));
  WriteFile(PathOf("a/f.txt"), "x");
  const fs::path before = fs::current_path();
  fs::current_path(PathOf("a/b"));
  std::shared_ptr<const FileLocation> location;
  const int error = ResolveName("../f.txt", location);
  fs::current_path(before);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(location->name(), "f.txt");
  EXPECT_EQ(location->path(), PathOf("a/f.txt"));
}

}  // namespace
}  // namespace remplacer
