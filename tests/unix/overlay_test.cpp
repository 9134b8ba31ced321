// Files of a container's image: on overlayfs a file of the lower layer is
// copied up into the upper one when first opened for writing, which changes
// its status (and, for a hard-linked one, its inode) under the rewrite. Linux
// only, as root: it mounts overlayfs in a mount namespace of the test's own.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "replace/messages/system_error_text.h"
#include "replace/replace_in_file.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class OverlayTest : public testing::TempFolderTest {};

// A file only in the lower layer is rewritten on the first run. A hard-linked
// pair there: the copy-up of the name rewritten gives it a file of its own
// (as any program's write would), which gets the new content while the other
// name keeps the old; with index=on the copy-up keeps the pair one file, and
// both names get the new content.
TEST_F(OverlayTest, FilesOfTheLowerLayerAreRewrittenOnTheFirstRun) {
  struct Case {
    const char* options;
    const char* expected;  // what the child sees once both files are rewritten
  } cases[] = {
      {"", "a=chien\r\n h1=chien lien\r\n h2=chat lien\n one file: 0"},
      {"index=on", "a=chien\r\n h1=chien lien\r\n h2=chien lien\r\n one file: 1"},
      {"metacopy=on", "a=chien\r\n h1=chien lien\r\n h2=chat lien\n one file: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mounted with \"") + c.options + "\"");
    const std::string root = PathOf(std::string("o") + std::to_string(&c - cases));
    const std::string lower = root + "/lower", merged = root + "/m";
    for (const char* name : {"lower", "upper", "work", "m"}) {
      std::filesystem::create_directories(root + "/" + name);
    }
    WriteFile(lower + "/a.txt", "chat\n");
    WriteFile(lower + "/h1.txt", "chat lien\n");
    std::filesystem::create_hard_link(lower + "/h1.txt", lower + "/h2.txt");
    auto mount_overlay = [&]() -> std::string {
      auto failed = [](const std::string& what) { return what + ": " + SystemErrorText(errno); };
      if (unshare(CLONE_NEWNS) != 0) return failed("unshare(CLONE_NEWNS)");
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("making mounts private");
      std::string options =
          "lowerdir=" + lower + ",upperdir=" + root + "/upper,workdir=" + root + "/work";
      if (*c.options != '\0') options += std::string(",") + c.options;
      if (mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0)
        return failed("mount -t overlay -o " + options);
      return "";
    };
    const testing::ChildResult result = testing::RunInChild(
        mount_overlay,
        [&] {
          ReplaceInFile(merged + "/a.txt", "chat", "chien");
          ReplaceInFile(merged + "/h1.txt", "chat", "chien");
        },
        [&] {
          struct stat first {
          }, second{};
          const bool one_file = stat((merged + "/h1.txt").c_str(), &first) == 0 &&
                                stat((merged + "/h2.txt").c_str(), &second) == 0 &&
                                first.st_ino == second.st_ino;
          std::string seen;
          for (const char* name : {"a", "h1", "h2"}) {
            seen += std::string(name) + "=" + ReadFile(merged + "/" + name + ".txt") + " ";
          }
          return seen + "one file: " + std::to_string(one_file) +
                 " beside: " + std::to_string(testing::ListingOf(merged).size());
        });
    if (!result.ran) GTEST_SKIP() << "no overlayfs can be mounted here: " << result.message;
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.inspection, std::string(c.expected) + " beside: 3");
    // The lower layer is never written.
    EXPECT_EQ(ReadFile(lower + "/a.txt"), "chat\n");
    EXPECT_EQ(ReadFile(lower + "/h2.txt"), "chat lien\n");
  }
}

}  // namespace
}  // namespace remplacer
