// Inputs that are not plain text files in a plain folder: each is refused with
// its French message and nothing is lost, or is rewritten like any other file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "replace/messages/shown_name.h"
#include "replace/replace_in_file.h"
#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Adds quotes but escapes nothing, so it only fits paths without quotes or line breaks; names that
// hold such characters are checked with QuotedName instead. The trailing ". " joins the path to
// the reason after it: /dev/zero becomes "/dev/zero". followed by a space.
std::string Quoted(const std::string& path) { return "\"" + path + "\". "; }

class BadInputTest : public testing::TempFolderTest {};

TEST_F(BadInputTest, PathsThatLeadToNoTextFileAreRefusedUntouched) {
  WriteFile(PathOf("f.txt"), "a\n");
  ASSERT_EQ(mkdir(PathOf("dossier").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0644), 0);
  // A relative link target is looked up from the link's own folder, and nothing named nulle-part
  // is made there, so following this link ends in ENOENT.
  ASSERT_EQ(symlink("nulle-part", PathOf("pendant").c_str()), 0);
  // These two links point at each other, so following either one ends in ELOOP.
  ASSERT_EQ(symlink("boucle-b", PathOf("boucle-a").c_str()), 0);
  ASSERT_EQ(symlink("boucle-a", PathOf("boucle-b").c_str()), 0);
  ASSERT_EQ(symlink("dossier", PathOf("vers-dossier").c_str()), 0);
  ASSERT_EQ(symlink("fifo", PathOf("vers-fifo").c_str()), 0);
  // A writer holds the FIFO open: reading it would wait for ever.
  int writer = open(PathOf("fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  // From here on this string hides the function open(), so the FIFO must be opened above it.
  const std::string open = "Impossible d'ouvrir le fichier ";
  const std::pair<std::string, std::string> cases[] = {
      {PathOf("pendant"), open + Quoted(PathOf("pendant")) + "No such file or directory"},
      {PathOf("boucle-a"), open + Quoted(PathOf("boucle-a")) + "Too many levels of symbolic links"},
      {PathOf("vers-dossier"), open + Quoted(PathOf("vers-dossier")) + "C'est un dossier"},
      {PathOf("vers-fifo"),
       open + Quoted(PathOf("vers-fifo")) + "Ce n'est pas un fichier ordinaire"},
      {"/dev/zero", open + Quoted("/dev/zero") + "Ce n'est pas un fichier ordinaire"},
      {PathOf("absent/f.txt"), open + Quoted(PathOf("absent/f.txt")) + "No such file or directory"},
      {PathOf("f.txt/x"), open + Quoted(PathOf("f.txt/x")) + "Not a directory"},
      {PathOf("dossier/"), open + Quoted(PathOf("dossier/")) + "C'est un dossier"},
  };
  // The message must name the path as it was given, not what a link leads to: vers-dossier, never
  // dossier.
  for (const auto& [path, message] : cases)
    EXPECT_EQ(testing::FailureMessageOf([&path] { ReplaceInFile(path, "a", "b"); }), message)
        << path;
  // Closed only after the loop, so that the vers-fifo case runs while the writer is there.
  close(writer);
  EXPECT_EQ(ReadFile(PathOf("f.txt")), "a\n");
  // An exact list, so a temporary file left by any of the refusals above would fail here. The
  // names stand in byte order: f.txt comes before fifo because '.' sorts before 'i'.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"boucle-a", "boucle-b", "dossier", "f.txt", "fifo",
                                                 "pendant", "vers-dossier", "vers-fifo"}));
  // readlink writes no ending NUL; the zeroed array and the byte held back from its size supply
  // one.
  char target[64] = {};
  ASSERT_GT(readlink(PathOf("pendant").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "nulle-part");
}

TEST_F(BadInputTest, NulBytesAnywhereRefuseTheWholeFile) {
  // A NUL past the first block: the file is refused after part of it was read
  // and rewritten, and the original must survive that.
  std::string big = std::string(3 << 20, 'a') + '\0' + "a\n";
  // UTF-16 without its byte-order mark shows by its NUL bytes alone.
  std::string utf16_be = std::string("\0a\0\r\0\n", 6);
  // The NUL comes after 3,145,728 bytes in the first text and is the very first byte of the
  // second, 00 61 00 0D 00 0A.
  for (const std::string& content : {big, utf16_be}) {
    WriteFile(PathOf("f.bin"), content);
    EXPECT_EQ(testing::FailureMessageOf([this] { ReplaceInFile(PathOf("f.bin"), "a", "b"); }),
              "Impossible de traiter le fichier \"" + PathOf("f.bin") +
                  "\". Il contient un octet nul : ce n'est pas un fichier texte");
    // Compared inside EXPECT_TRUE, so a failure does not print megabytes of text.
    EXPECT_TRUE(ReadFile(PathOf("f.bin")) == content);
    EXPECT_EQ(Listing(), std::vector<std::string>{"f.bin"});
  }
}

TEST_F(BadInputTest, UnusualNamesAreRewrittenAndNamedExactlyInMessages) {
  const std::string names[] = {
      "avec des espaces.txt",   "guillemets \"doubles\" et 'simples'.txt", "-tiret.txt",      "--",
      "retour\nà la ligne.txt", "octets \xFF\xFE\x80 non UTF-8.txt",       "étoile*?[x].txt", " "};
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    const std::string path = PathOf(name);
    WriteFile(path, "un chat\nChat\n");
    testing::CliRun run = testing::RunCli({"--", "chat", "chien", path});
    EXPECT_EQ(run.status, 0) << run.err;
    // "Chat" is found whatever its case, and each LF comes out as CR LF.
    EXPECT_EQ(ReadFile(path), "un chien\r\nchien\r\n");
    EXPECT_EQ(Listing(), std::vector<std::string>{name});
    // Relative to the current folder too, as a script would give it.
    testing::CliRun missing = testing::RunCli({"--", "chat", "chien", PathOf("absent " + name)});
    EXPECT_EQ(missing.status, 1);
    // Quoted so that the line break cannot end the message: named exactly still.
    EXPECT_EQ(missing.err, "remplacer-cli: Impossible d'ouvrir le fichier " +
                               QuotedName(PathOf("absent " + name)) +
                               ". No such file or directory\n");
    // The next round expects its own file alone in the folder.
    unlink(path.c_str());
  }
}

TEST_F(BadInputTest, AFileTheUserMayNotReadIsRefusedWithTheOpenMessage) {
  ASSERT_EQ(mkdir(PathOf("ferme").c_str(), 0700), 0);  // root's: nobody may not look inside
  WriteFile(PathOf("ferme/f.txt"), "a\n");
  WriteFile(PathOf("secret.txt"), "a\n");
  ASSERT_EQ(chmod(PathOf("secret.txt").c_str(), 0600), 0);
  // The first path is refused by the file's own mode, the second by its folder's 0700, whatever
  // the file's mode is.
  for (const std::string& path : {PathOf("secret.txt"), PathOf("ferme/f.txt")}) {
    auto result = testing::RunAsNobody([&path] { ReplaceInFile(path, "a", "b"); });
    if (!result.ran) GTEST_SKIP() << "cannot run as nobody: " << result.message;
    // Without root, the files belong to the user running the test, who may open them, so no
    // refusal can be expected.
    if (geteuid() != 0) GTEST_SKIP() << "the files belong to nobody's own user";
    EXPECT_EQ(result.message, "Impossible d'ouvrir le fichier \"" + path + "\". Permission denied");
    EXPECT_EQ(ReadFile(path), "a\n");
  }
  // Only the top folder's names are compared; ferme/f.txt is covered by the content check in the
  // loop.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"ferme", "secret.txt"}));
}

TEST_F(BadInputTest, AHardLinkedFileOwnedByAnotherUserKeepsOwnerModeAndLinks) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  WriteFile(PathOf("un"), "chat\n");
  // Both names share one inode, so the owner and mode set through "un" below hold for "deux" as
  // well.
  ASSERT_EQ(link(PathOf("un").c_str(), PathOf("deux").c_str()), 0);
  testing::GiveToNobody(PathOf("un"));
  ASSERT_EQ(chmod(PathOf("un").c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(stat(PathOf("un").c_str(), &before), 0);
  ReplaceInFile(PathOf("un"), "chat", "chien");
  struct stat after {};
  ASSERT_EQ(stat(PathOf("un").c_str(), &after), 0);
  // Read through the other name: had a new file been renamed over "un", "deux" would still say
  // "chat".
  EXPECT_EQ(ReadFile(PathOf("deux")), "chien\r\n");
  // The same inode shows the file was written in place; the owner matters because a file newly
  // made by root would belong to root.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"deux", "un"}));
}

}  // namespace
}  // namespace remplacer
