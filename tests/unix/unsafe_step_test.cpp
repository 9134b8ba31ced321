// Root runs remplacer-cli on folders another user may write (a maintenance
// job). That user must not be able to lead it, by a link or a folder of
// theirs, to files they may not write themselves: a step from what an ordinary
// user owns to what another user owns is refused, as systemd's chase() does
// with CHASE_SAFE. Unix only: Windows has no such owners to step past.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::ReadFile;
using testing::WriteFile;

class UnsafeStepTest : public testing::TempFolderTest {};

TEST_F(UnsafeStepTest, RootFollowsNoOtherUsersWayIntoFilesTheyDoNotOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "stepping between other users' files needs root";
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  // Root's own: a folder nobody may not write, with a file nobody may not read.
  fs::create_directories(PathOf("root-only/sub"));
  WriteFile(PathOf("root-only/secret.conf"), "foo\n");
  WriteFile(PathOf("root-only/sub/deep.conf"), "foo\n");
  ASSERT_EQ(chmod(PathOf("root-only").c_str(), 0700), 0);
  // nobody's: a folder with a file of theirs, links of theirs into root's
  // folder, and a folder of root's put inside theirs.
  fs::create_directories(PathOf("m/proj"));
  WriteFile(PathOf("m/proj/own.conf"), "foo\n");
  fs::create_directory_symlink(PathOf("root-only"), PathOf("m/proj.lnk"));
  fs::create_directory_symlink("../root-only", PathOf("m/relative.lnk"));
  fs::create_directories(PathOf("m/proj/roots"));
  WriteFile(PathOf("m/proj/roots/r.conf"), "foo\n");
  for (const char* name : {"m", "m/proj", "m/proj/own.conf", "m/proj.lnk", "m/relative.lnk"}) {
    testing::GiveToNobody(PathOf(name));
  }
  const std::string refused = "Exécuté par root, le programme ne passe pas de ";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;  // the whole failure line, or empty where none
  };
  const Case cases[] = {
      // The link's target is absolute: the step refused is from the link to "/".
      {{"-r", PathOf("m/proj.lnk")},
       "remplacer-cli: Impossible d'ouvrir \"" + PathOf("m/proj.lnk") + "\". " + refused + "\"" +
           PathOf("m/proj.lnk") +
           "\", à nobody, à \"/\", à root : nobody pourrait ainsi le mener "
           "à des fichiers qui ne sont pas les siens\n"},
      {{PathOf("m/proj.lnk/secret.conf")},
       "remplacer-cli: Impossible d'ouvrir \"" + PathOf("m/proj.lnk/secret.conf") + "\". " +
           refused + "\"" + PathOf("m/proj.lnk") +
           "\", à nobody, à \"/\", à root : nobody pourrait ainsi le mener à des fichiers qui ne "
           "sont pas les siens\n"},
      // A relative one goes up from nobody's folder into root's.
      {{"-r", PathOf("m/relative.lnk")},
       "remplacer-cli: Impossible d'ouvrir \"" + PathOf("m/relative.lnk") + "\". " + refused +
           "\"" + PathOf("m") + "\", à nobody, à \"" + folder_ +
           "\", à root : nobody pourrait ainsi le mener à des fichiers qui ne sont pas les "
           "siens\n"},
      // The walk into root's folder found in nobody's is refused; nobody's own file is done.
      {{"-r", PathOf("m/proj")},
       "remplacer-cli: Impossible d'ouvrir \"" + PathOf("m/proj/roots") + "\". " + refused + "\"" +
           PathOf("m/proj") + "\", à nobody, à \"" + PathOf("m/proj/roots") +
           "\", à root : nobody pourrait ainsi le mener à des fichiers qui ne sont pas les "
           "siens\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    WriteFile(PathOf("m/proj/own.conf"), "foo\n");
    std::vector<std::string> arguments = {"-k", "foo", "bar"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    CliRun run = testing::RunCli(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(ReadFile(PathOf("root-only/secret.conf")), "foo\n");
    EXPECT_EQ(ReadFile(PathOf("root-only/sub/deep.conf")), "foo\n");
    EXPECT_EQ(ReadFile(PathOf("m/proj/roots/r.conf")), "foo\n");
  }
  EXPECT_EQ(ReadFile(PathOf("m/proj/own.conf")), "bar\n");
  // Root's own link, in root's folder, is followed as any named link.
  fs::create_directory_symlink(PathOf("root-only"), PathOf("roots.lnk"));
  CliRun run = testing::RunCli({"-k", "-r", "foo", "bar", PathOf("roots.lnk")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(PathOf("root-only/secret.conf")), "bar\n");
  EXPECT_EQ(ReadFile(PathOf("root-only/sub/deep.conf")), "bar\n");
}

}  // namespace
}  // namespace remplacer
