// A folder whose entries may be added but never removed (`chattr +a`): nothing
// the rewrite names there could go again, so the new content is staged in the
// temporary folder and written over the file in place. Linux only: the flag is
// Linux file systems' own (ext4 here).
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "replace/replace_in_file.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Adds `flag` to the folder's flags, or takes it away; 0 or the errno.
int ChangeFolderFlag(const std::string& folder, int flag, bool on) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int flags = 0;
  int error = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? 0 : errno;
  flags = on ? flags | flag : flags & ~flag;
  if (error == 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) error = errno;
  close(fd);
  return error;
}

class AppendOnlyFolderTest : public testing::TempFolderTest {
 protected:
  void TearDown() override {
    ChangeFolderFlag(PathOf("journal"), FS_APPEND_FL, false);
    TempFolderTest::TearDown();
  }
};

TEST_F(AppendOnlyFolderTest, NothingIsLeftInAFolderThatOnlyGrows) {
  const std::string folder = PathOf("journal"), file = folder + "/f.txt";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  WriteFile(file, "chat\n");
  if (const int error = ChangeFolderFlag(folder, FS_APPEND_FL, true)) {
    ASSERT_TRUE(error == ENOTTY || error == EOPNOTSUPP || error == EPERM) << std::strerror(error);
    GTEST_SKIP() << "no append-only folder here: " << std::strerror(error);
  }
  ReplaceInFile(file, "chat", "chien");
  EXPECT_EQ(ReadFile(file), "chien\r\n");
  EXPECT_EQ(testing::ListingOf(folder), std::vector<std::string>{"f.txt"});
}

}  // namespace
}  // namespace remplacer
