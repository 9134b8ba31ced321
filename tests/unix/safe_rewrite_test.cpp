/*
 * Checks what ReplaceInFile leaves on disk besides the new text: mode, owner, group, links,
 * backups and stray files. Tests take a file's status before and after the rewrite, or list the
 * folder to show that no temporary file remains. A second hard link to the file is what makes a
 * rewrite go in place rather than by rename, and two tests run both ways. Those that need another
 * user's files or rights skip unless run as root. Where a callback runs under a limit or as
 * nobody, an empty message means it succeeded.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "replace/messages/failure.h"
#include "replace/replace_in_file.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class SafeRewriteTest : public testing::TempFolderTest {
 protected:
  // Uses lstat, so a symbolic link is described itself and not its target; the S_ISLNK checks
  // depend on it. A failure is recorded without ending the test, and the status returned is then
  // all zeros.
  struct stat Status(const std::string& name) {
    struct stat info {};
    EXPECT_EQ(lstat(PathOf(name).c_str(), &info), 0) << name;
    return info;
  }
};

TEST_F(SafeRewriteTest, KeepsModeOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  WriteFile(PathOf("f.txt"), "extern\n");
  testing::GiveToNobody(PathOf("f.txt"));
  // Set after the change of owner, since changing a file's owner can clear the set-group-ID bit
  // (the 2 in 02751). The comparison of st_mode below covers that bit too.
  ASSERT_EQ(chmod(PathOf("f.txt").c_str(), 02751), 0);
  struct stat before = Status("f.txt");
  ReplaceInFile(PathOf("f.txt"), "extern", "EXTERNE");
  struct stat after = Status("f.txt");
  EXPECT_EQ(ReadFile(PathOf("f.txt")), "EXTERNE\r\n");
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(Listing(), std::vector<std::string>{"f.txt"});
}

// Rewritten by root, another user's file keeps its owner and group, and so
// does its backup, whether the old file became it or it was copied.
TEST_F(SafeRewriteTest, TheBackupKeepsTheOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "by rename");
    WriteFile(PathOf("f.txt"), "extern\n");
    testing::GiveToNobody(PathOf("f.txt"));
    ASSERT_EQ(chmod(PathOf("f.txt").c_str(), 0604), 0);
    // The second name forces the in-place way, as a rename would part the two names.
    if (in_place) {
      ASSERT_EQ(link(PathOf("f.txt").c_str(), PathOf("g.txt").c_str()), 0);
    }
    struct stat before = Status("f.txt");
    ReplaceOptions options;
    options.backup_suffix = ".orig";
    ReplaceInFile(PathOf("f.txt"), "extern", "EXTERNE", options);
    struct stat backup = Status("f.txt.orig");
    EXPECT_EQ(ReadFile(PathOf("f.txt.orig")), "extern\n");
    EXPECT_EQ(backup.st_uid, before.st_uid);
    EXPECT_EQ(backup.st_gid, before.st_gid);
    EXPECT_EQ(backup.st_mode, before.st_mode);
    // By rename, the old file itself becomes the backup and keeps its inode; in place, the old
    // file stays under its name and the backup is a copy with another inode.
    EXPECT_EQ(backup.st_ino == before.st_ino, !in_place);
    // On the first pass there is no g.txt and the call fails harmlessly.
    unlink(PathOf("g.txt").c_str());
  }
}

// A link at the backup's name is never followed, nor replaced: the file fails
// untouched, and what the link leads to stays as it was.
TEST_F(SafeRewriteTest, ALinkAtTheBackupsNameIsRefused) {
  WriteFile(PathOf("ailleurs"), "à garder\n");
  ASSERT_EQ(symlink("ailleurs", PathOf("f.txt~").c_str()), 0);
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "by rename");
    WriteFile(PathOf("f.txt"), "chat\n");
    if (in_place) {
      ASSERT_EQ(link(PathOf("f.txt").c_str(), PathOf("g.txt").c_str()), 0);
    }
    ReplaceOptions options;
    options.backup_suffix = "~";
    // The whole message is compared, including the system's reason, so a failure for another cause
    // would not pass.
    EXPECT_EQ(testing::FailureMessageOf(
                  [&] { ReplaceInFile(PathOf("f.txt"), "chat", "chien", options); }),
              "Impossible de garder l'ancien contenu du fichier \"" + PathOf("f.txt") +
                  "\" sous \"" + PathOf("f.txt~") + "\". File exists");
    EXPECT_EQ(ReadFile(PathOf("f.txt")), "chat\n");
    EXPECT_TRUE(S_ISLNK(Status("f.txt~").st_mode));
    EXPECT_EQ(ReadFile(PathOf("ailleurs")), "à garder\n");
    unlink(PathOf("g.txt").c_str());
  }
}

TEST_F(SafeRewriteTest, ASymbolicLinkStaysALinkAndItsTargetIsRewritten) {
  ASSERT_EQ(mkdir(PathOf("cible").c_str(), 0777), 0);
  WriteFile(PathOf("cible/f.txt"), "a\n");
  // The target is relative, so it is resolved from the link's own folder and not from the current
  // one.
  ASSERT_EQ(symlink("cible/f.txt", PathOf("lien").c_str()), 0);
  ReplaceInFile(PathOf("lien"), "a", "b");
  EXPECT_TRUE(S_ISLNK(Status("lien").st_mode));
  EXPECT_EQ(ReadFile(PathOf("cible/f.txt")), "b\r\n");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"cible", "lien"}));
}

TEST_F(SafeRewriteTest, AFailedWriteLeavesTheOriginalWholeAndNoTemporaryFile) {
  // 2 + 5000 + 1 = 5003 bytes, written before the limit applies. The new content would take 4 +
  // 5002 = 5006, so the write fails past 4096.
  std::string original = "a\n" + std::string(5000, 'x') + "\n";
  WriteFile(PathOf("f.txt"), original);
  // The new content outgrows what the process may write; the failure keeps the
  // system's reason, which its text does not show.
  auto result = testing::RunWithFileSizeLimit(4096, [this] {
    // The error number is checked here because the assertions after the run see only the message.
    // Any other number changes that message to "not EFBIG", and the comparison below fails.
    try {
      ReplaceInFile(PathOf("f.txt"), "a", "bb");
    } catch (const Failure& failure) {
      if (failure.facts().system_error != EFBIG) throw std::runtime_error("not EFBIG");
      throw;
    }
  });
  ASSERT_TRUE(result.ran) << result.message;
  EXPECT_EQ(result.message, "Erreur d'écriture dans le flux");
  EXPECT_EQ(ReadFile(PathOf("f.txt")), original);
  EXPECT_EQ(Listing(), std::vector<std::string>{"f.txt"});
}

TEST_F(SafeRewriteTest, AFolderThatTakesNoNewFileStillGetsItsFileRewritten) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  // With no temporary file possible beside it, the rewrite has to write into the file itself,
  // which nobody owns and may open for writing.
  ASSERT_EQ(mkdir(PathOf("ferme").c_str(), 0755), 0);  // root's: nobody may not add a file
  WriteFile(PathOf("ferme/f.txt"), "a\nA\n");
  testing::GiveToNobody(PathOf("ferme/f.txt"));
  auto result = testing::RunAsNobody([this] { ReplaceInFile(PathOf("ferme/f.txt"), "a", "b"); });
  ASSERT_TRUE(result.ran) << result.message;
  EXPECT_EQ(result.message, "");
  // Both lines change, "A" as well as "a": the search ignores case.
  EXPECT_EQ(ReadFile(PathOf("ferme/f.txt")), "b\r\nb\r\n");
  EXPECT_EQ(Status("ferme/f.txt").st_uid, getpwnam("nobody")->pw_uid);
}

TEST_F(SafeRewriteTest, AnOwnerTheUserMayNotGiveAwayIsKept) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another group needs root";
  WriteFile(PathOf("f.txt"), "a\n");  // root's, writable by nobody's group
  // The group gives nobody the right to write, through the 0664 below, while the owner stays root.
  ASSERT_EQ(chown(PathOf("f.txt").c_str(), 0, getpwnam("nobody")->pw_gid), 0);
  ASSERT_EQ(chmod(PathOf("f.txt").c_str(), 0664), 0);
  auto result = testing::RunAsNobody([this] { ReplaceInFile(PathOf("f.txt"), "a", "b"); });
  ASSERT_TRUE(result.ran) << result.message;
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(ReadFile(PathOf("f.txt")), "b\r\n");
  // A new file made by nobody would belong to nobody, who may not give it to root; an owner still
  // 0 shows that the file was not replaced by such a one.
  EXPECT_EQ(Status("f.txt").st_uid, 0u);
  EXPECT_EQ(Listing(), std::vector<std::string>{"f.txt"});
}

}  // namespace
}  // namespace remplacer
