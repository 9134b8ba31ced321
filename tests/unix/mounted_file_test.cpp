// A file mounted over its name (as a container's /etc/hosts) cannot be renamed
// over: the rewrite writes it in place instead. Linux only: it needs a mount
// namespace of the test's own; Windows mounts no single file.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "replace/messages/system_error_text.h"
#include "replace/replace_in_file.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class MountedFileTest : public testing::TempFolderTest {};

TEST_F(MountedFileTest, AFileMountedOverItsNameIsWrittenInPlace) {
  const std::string source = PathOf("source.txt"), file = PathOf("f.txt");
  WriteFile(source, "chat\n");
  WriteFile(file, "sous le montage\n");
  auto mount_source_over_file = [&]() -> std::string {
    auto failed = [](const std::string& what) { return what + ": " + SystemErrorText(errno); };
    if (unshare(CLONE_NEWNS) != 0) return failed("unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return failed("making mounts private");
    if (mount(source.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return failed("mount --bind");
    return "";
  };
  const testing::ChildResult result = testing::RunInChild(
      mount_source_over_file, [&file] { ReplaceInFile(file, "chat", "chien"); },
      [&file] { return ReadFile(file); });
  if (!result.ran) GTEST_SKIP() << "no file can be mounted here: " << result.message;
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(result.inspection, "chien\r\n");
  // The mounted file got the new content; the one under the mount is untouched.
  EXPECT_EQ(ReadFile(source), "chien\r\n");
  EXPECT_EQ(ReadFile(file), "sous le montage\n");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"f.txt", "source.txt"}));
}

}  // namespace
}  // namespace remplacer
