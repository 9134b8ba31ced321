// The inode flags their owner sets with `chattr` come through a rewrite by
// rename. Linux only: they are Linux file systems' own (ext4 here), and Windows'
// file attributes go through ReplaceFileW.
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

// The file's flags, or -1 with errno set.
int FlagsOf(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  int flags = 0;
  const int result = ioctl(fd, FS_IOC_GETFLAGS, &flags);
  // close may change errno, which the caller reads to choose between skipping and failing.
  const int error = errno;
  close(fd);
  errno = error;
  return result == 0 ? flags : -1;
}

// Returns 0 or the errno. FS_IOC_SETFLAGS replaces the whole set, so callers pass the flags to
// keep along with the new one.
int SetFlags(const std::string& path, int flags) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
  close(fd);
  return error;
}

// ASSERT needs a function returning void, hence EXPECT; when stat fails the result is 0 from the
// cleared struct.
ino_t InodeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

class FileFlagsTest : public testing::TempFolderTest {};

TEST_F(FileFlagsTest, FlagsTheOwnerSetComeThroughARename) {
  struct Case {
    const char* what;
    int flag;
  };
  const Case cases[] = {
      {"chattr +S, synchronous writes", FS_SYNC_FL},
      {"chattr +d, no dump", FS_NODUMP_FL},
      {"chattr +A, no access times", FS_NOATIME_FL},
  };
  const std::string file = PathOf("f.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, "extern\n");
    // The file system may set flags of its own, so the test adds to what it finds and later
    // expects exactly that sum.
    const int before = FlagsOf(file);
    if (before < 0) {
      // Only these errors mean that flags are not supported here; another one fails the test
      // instead of skipping it.
      ASSERT_TRUE(errno == ENOTTY || errno == EOPNOTSUPP) << std::strerror(errno);
      GTEST_SKIP() << "the file system under " << folder_ << " has no inode flags";
    }
    if (const int error = SetFlags(file, before | c.flag)) {
      ASSERT_EQ(error, EOPNOTSUPP) << std::strerror(error);
      GTEST_SKIP() << "the file system under " << folder_ << " has no such flag";
    }
    // A file written in place would keep its flags anyway, so a changed inode number shows that
    // the flags were carried over to a new file.
    const ino_t old_inode = InodeOf(file);
    ReplaceInFile(file, "extern", "EXTERNE");
    EXPECT_EQ(ReadFile(file), "EXTERNE\r\n");
    EXPECT_NE(InodeOf(file), old_inode) << "not put in place by rename";
    EXPECT_EQ(FlagsOf(file), before | c.flag);
    // WriteFile truncates the same file, which keeps its flags; without this the next case would
    // start with the previous flag still set and no longer test its own alone.
    ASSERT_EQ(SetFlags(file, before), 0);
  }
}

}  // namespace
}  // namespace remplacer
