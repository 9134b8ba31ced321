// A file written over in place keeps the privileges it gives: the kernel clears
// file capabilities and the set-group-ID bit of a file that is written, and the
// rewrite gives them back, as its rename path does. Linux only: Windows has
// neither, and clears nothing when a file is written.
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "replace/messages/system_error_text.h"
#include "replace/replace_in_file.h"
#include "tests/leftovers.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

constexpr char kCapability[] = "security.capability";

// cap_net_bind_service=ep in the kernel's binary form (revision 2).
std::string NetBindServiceCapability() {
  const uint32_t words[5] = {0x02000000 | 0x000001, 1u << 10, 0, 0, 0};
  return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

std::string Attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<size_t>(size));
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

class KeptPrivilegesTest : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "setting capabilities and acting as nobody needs root";
    file_ = PathOf("f.txt");
    WriteFile(file_, "extern\n");
    // A second name: the rewrite goes in place.
    ASSERT_EQ(link(file_.c_str(), PathOf("g.txt").c_str()), 0);
  }
  // Rewrites the file as its owner, nobody, who may not give back what
  // writing clears: the rewrite must refuse before writing anything.
  void ExpectRefusedBeforeWritingAsOwner() {
    const testing::ChildResult as_owner =
        testing::RunAsNobody([this] { ReplaceInFile(file_, "extern", "EXTERNE"); });
    ASSERT_TRUE(as_owner.ran) << as_owner.message;
    EXPECT_EQ(as_owner.message,
              "Impossible de créer le fichier \"" + file_ + "\". " + SystemErrorText(EPERM));
    EXPECT_EQ(ReadFile(file_), "extern\n");
  }

  std::string file_;
};

TEST_F(KeptPrivilegesTest, FileCapabilitiesComeBackAfterTheOverwrite) {
  const std::string capability = NetBindServiceCapability();
  ASSERT_EQ(chmod(file_.c_str(), 0755), 0);
  if (setxattr(file_.c_str(), kCapability, capability.data(), capability.size(), 0) != 0) {
    ASSERT_EQ(errno, ENOTSUP) << std::strerror(errno);
    GTEST_SKIP() << "the file system under " << folder_ << " keeps no capabilities";
  }
  ReplaceInFile(file_, "extern", "EXTERNE");
  EXPECT_EQ(ReadFile(PathOf("g.txt")), "EXTERNE\r\n");
  EXPECT_EQ(Attribute(file_, kCapability), capability);
  EXPECT_EQ(ModeOf(file_), 0755u);
}

// The owner may write the file but not give capabilities, which writing
// drops: the rewrite refuses before writing anything, and the file keeps them.
TEST_F(KeptPrivilegesTest, CapabilitiesThatCannotComeBackAreRefusedBeforeWriting) {
  const std::string capability = NetBindServiceCapability();
  testing::GiveToNobody(folder_);
  testing::GiveToNobody(file_);
  if (setxattr(file_.c_str(), kCapability, capability.data(), capability.size(), 0) != 0) {
    ASSERT_EQ(errno, ENOTSUP) << std::strerror(errno);
    GTEST_SKIP() << "the file system under " << folder_ << " keeps no capabilities";
  }
  ExpectRefusedBeforeWritingAsOwner();
  EXPECT_EQ(Attribute(file_, kCapability), capability);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"f.txt", "g.txt"}));
}

// Root may write without clearing the bit, so the rewrite runs as its owner.
TEST_F(KeptPrivilegesTest, TheSetGroupIdBitComesBackAfterTheOverwrite) {
  testing::GiveToNobody(folder_);
  testing::GiveToNobody(file_);
  ASSERT_EQ(chmod(file_.c_str(), 02775), 0);
  const testing::ChildResult as_owner =
      testing::RunAsNobody([this] { ReplaceInFile(file_, "extern", "EXTERNE"); });
  ASSERT_TRUE(as_owner.ran) << as_owner.message;
  EXPECT_EQ(as_owner.message, "");
  EXPECT_EQ(ReadFile(PathOf("g.txt")), "EXTERNE\r\n");
  EXPECT_EQ(ModeOf(file_), 02775u);
}

// An owner outside the file's group cannot set the bit again, and the kernel
// would drop it without a word: refused before writing, as for capabilities.
TEST_F(KeptPrivilegesTest, ASetGroupIdBitThatCannotComeBackIsRefusedBeforeWriting) {
  testing::GiveToNobody(folder_);
  ASSERT_EQ(chown(file_.c_str(), getpwnam("nobody")->pw_uid, 0), 0);
  ASSERT_EQ(chmod(file_.c_str(), 02775), 0);
  ExpectRefusedBeforeWritingAsOwner();
  EXPECT_EQ(ModeOf(file_), 02775u);
}

}  // namespace
}  // namespace remplacer
