// A rewrite changes who may read or write the file in no way: the access list,
// the extended attributes and the mode come through as they were, and an access
// list the folder would hand to a new file does not creep in.
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "replace/replace_in_file.h"
#include "tests/leftovers.h"
#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// The kernel's binary form of a POSIX access list, as `setfacl` writes it.
struct AclEntry {
  uint16_t tag, permissions;
  uint32_t id;
};
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xFFFFFFFF;

std::string AclValue(std::initializer_list<AclEntry> entries) {
  std::string value(4, '\0');
  const uint32_t version = 2;
  std::memcpy(value.data(), &version, 4);
  for (const AclEntry& entry : entries) {
    char bytes[8];
    std::memcpy(bytes, &entry.tag, 2);
    std::memcpy(bytes + 2, &entry.permissions, 2);
    std::memcpy(bytes + 4, &entry.id, 4);
    value.append(bytes, 8);
  }
  return value;
}

// The attribute's value, or "(none)".
std::string Attribute(const std::string& path, const char* name) {
  char value[1024];
  ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<size_t>(size));
}

uid_t Nobody() {
  struct passwd* nobody = getpwnam("nobody");
  return nobody != nullptr ? nobody->pw_uid : 65534;
}

bool CanOpen(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// chattr +A; false where the file system has no such flags.
bool SetNoAtimeFlag(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  int flags = 0;
  const bool set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags |= FS_NOATIME_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (fd >= 0) close(fd);
  return set;
}

class AccessListTest : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    file_ = PathOf("f.txt");
    WriteFile(file_, "extern\n");
  }

  // Sets an attribute, or skips where the file system has no such thing.
  void SetOrSkip(const std::string& path, const char* name, const std::string& value) {
    if (setxattr(path.c_str(), name, value.data(), value.size(), 0) != 0) {
      ASSERT_TRUE(errno == ENOTSUP) << name << ": " << std::strerror(errno);
      GTEST_SKIP() << "the file system under " << folder_ << " does not keep " << name;
    }
  }

  std::string file_;
};

TEST_F(AccessListTest, AccessListAttributesAndModeComeThrough) {
  struct Case {
    const char* what;
    bool in_place;
  };
  for (const Case& c : {Case{"by rename", false}, Case{"in place", true}}) {
    SCOPED_TRACE(c.what);
    WriteFile(file_, "extern\n");
    ASSERT_EQ(chown(file_.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
    // The owning group may do nothing, nobody may read and write: -rw-rw----+
    const uid_t nobody = Nobody();
    SetOrSkip(file_, "system.posix_acl_access",
              AclValue({{kUserObj, 6, kNoId},
                        {kUser, 6, nobody},
                        {kGroupObj, 0, kNoId},
                        {kMask, 6, kNoId},
                        {kOther, 0, kNoId}}));
    if (IsSkipped()) return;
    SetOrSkip(file_, "user.origine", "carnet de bord");
    if (IsSkipped()) return;
    if (c.in_place) {
      ASSERT_EQ(link(file_.c_str(), PathOf("g.txt").c_str()), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(file_.c_str(), &before), 0);
    const std::string acl = Attribute(file_, "system.posix_acl_access");

    ReplaceInFile(file_, "extern", "EXTERNE");

    EXPECT_EQ(ReadFile(file_), "EXTERNE\r\n");
    struct stat after {};
    ASSERT_EQ(stat(file_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Attribute(file_, "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute(file_, "user.origine"), "carnet de bord");
    // What the list says, tried for real: nobody may still write, the group
    // still may not read.
    testing::ChildResult as_nobody = testing::RunAs(nobody, nobody, [this] {
      if (!CanOpen(file_, O_RDWR)) throw std::runtime_error("nobody may no longer write");
    });
    ASSERT_TRUE(as_nobody.ran) << as_nobody.message;
    EXPECT_EQ(as_nobody.message, "");
    testing::ChildResult as_group = testing::RunAs(1, 0, [this] {
      if (CanOpen(file_, O_RDONLY)) throw std::runtime_error("the owning group may read");
    });
    ASSERT_TRUE(as_group.ran) << as_group.message;
    EXPECT_EQ(as_group.message, "");
    unlink(PathOf("g.txt").c_str());
  }
}

// Carrying the attributes to the staging file fails part-way, so the file is
// written over in place, and that fails too: the copy of the new content kept
// beside the file is no more open than the file, whose list refuses nobody.
TEST_F(AccessListTest, AKeptCopyIsNoMoreOpenThanTheFile) {
  struct Case {
    const char* what;
    const char* carry_fault;  // in the fault library's terms
    bool no_atime_flag;       // the file has chattr +A, which the staging file is given last
  };
  const Case cases[] = {
      {"the access list not carried", "fsetxattr:1:1", false},
      {"an attribute after the list not carried", "fsetxattr:2:1", false},
      {"the file's flags not carried", "setflags:1:1", true},
  };
  const uid_t nobody = Nobody();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file_, "extern\n");
    ASSERT_EQ(chmod(file_.c_str(), 0644), 0);
    // Everyone may read but nobody: -rw-r--r--+
    SetOrSkip(file_, "system.posix_acl_access",
              AclValue({{kUserObj, 6, kNoId},
                        {kUser, 0, nobody},
                        {kGroupObj, 4, kNoId},
                        {kMask, 4, kNoId},
                        {kOther, 4, kNoId}}));
    if (IsSkipped()) return;
    SetOrSkip(file_, "user.origine", "carnet de bord");
    if (IsSkipped()) return;
    if (c.no_atime_flag && !SetNoAtimeFlag(file_)) {
      GTEST_SKIP() << "the file system under " << folder_ << " keeps no inode flags";
    }
    testing::CliSettings settings;
    settings.preload_faults = true;
    settings.environment = {"REMPLACER_FAULTS=" + std::string(c.carry_fault) + ",pwrite:1:28"};
    const testing::CliRun run = testing::RunCli({"extern", "EXTERNE", file_}, settings);
    EXPECT_EQ(run.status, 1) << run.err;

    std::vector<std::string> listing = Listing();
    const std::vector<std::string> copies = testing::TakeRecoveryCopies(listing, "f.txt");
    ASSERT_EQ(copies.size(), 1u) << run.err;
    const std::string copy = PathOf(copies[0]);
    EXPECT_NE(run.err.find(copy), std::string::npos) << run.err;
    struct stat status {};
    ASSERT_EQ(stat(copy.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0u) << std::oct << (status.st_mode & 07777);
    EXPECT_EQ(Attribute(copy, "system.posix_acl_access"), "(none)");
    testing::ChildResult as_nobody = testing::RunAs(nobody, nobody, [&copy] {
      if (CanOpen(copy, O_RDONLY)) throw std::runtime_error("nobody may read the copy");
    });
    ASSERT_TRUE(as_nobody.ran) << as_nobody.message;
    EXPECT_EQ(as_nobody.message, "");
    unlink(copy.c_str());
  }
}

// A folder whose default access list would open a new file to others: the
// rewritten file keeps only what it had.
TEST_F(AccessListTest, TheFoldersDefaultListDoesNotCreepIn) {
  ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
  SetOrSkip(folder_, "system.posix_acl_default",
            AclValue({{kUserObj, 7, kNoId},
                      {kUser, 7, Nobody()},
                      {kGroupObj, 7, kNoId},
                      {kMask, 7, kNoId},
                      {kOther, 7, kNoId}}));
  if (IsSkipped()) return;
  ReplaceInFile(file_, "extern", "EXTERNE");
  struct stat after {};
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(Attribute(file_, "system.posix_acl_access"), "(none)");
  removexattr(folder_.c_str(), "system.posix_acl_default");
}

}  // namespace
}  // namespace remplacer
