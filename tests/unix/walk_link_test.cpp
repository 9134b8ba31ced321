// Root walks a tree that another user may write: no symbolic link in it leads
// the rewrite out of the tree, nor into /proc or /sys. Unix only: making
// symbolic links on Windows needs a privilege (Wine makes none), /proc and
// /sys are Linux's, and Windows' walk is tested with its junctions in
// windows/folder_link_test.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/folder_entry.h"
#include "replace/replace_in_file.h"
#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::ReadFile;
using testing::WriteFile;

const char kLinkSkipped[] =
    " : ignoré : c'est un lien symbolique, que le parcours ne suit pas : il peut mener hors du "
    "dossier\n";

class WalkLinkTest : public testing::TempFolderTest {};

TEST_F(WalkLinkTest, AWalkPassesOverEveryLinkAndLeavesItsTargetAlone) {
  struct Case {
    const char* what;
    const char* target;  // the link's, relative to the tree
    bool to_folder;
  };
  const Case cases[] = {
      {"a link to a file outside", "../outside.txt", false},
      {"a link to a folder outside", "../elsewhere", true},
      // Rewritten, it would be the process's name, a kernel setting.
      {"a link to a /proc file", "/proc/self/comm", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(PathOf("tree"));
    fs::create_directories(PathOf("tree"));
    fs::create_directories(PathOf("elsewhere"));
    WriteFile(PathOf("outside.txt"), "chat\n");
    WriteFile(PathOf("elsewhere/e.txt"), "chat\n");
    WriteFile(PathOf("tree/a.txt"), "chat\n");
    if (c.to_folder) {
      fs::create_directory_symlink(c.target, PathOf("tree/lien"));
    } else {
      fs::create_symlink(c.target, PathOf("tree/lien"));
    }
    CliRun run = testing::RunCli({"-rv", "chat", "chien", PathOf("tree")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, PathOf("tree/a.txt") + " : 1 remplacement(s), réécrit\n" +
                           PathOf("tree/lien") + kLinkSkipped +
                           "Total : 1 remplacement(s), 1 fichier(s) réécrit(s), 0 inchangé(s), "
                           "1 ignoré(s), 0 en échec\n");
    EXPECT_EQ(ReadFile(PathOf("outside.txt")), "chat\n");
    EXPECT_EQ(ReadFile(PathOf("elsewhere/e.txt")), "chat\n");
    EXPECT_TRUE(fs::is_symlink(PathOf("tree/lien")));
  }
}

// A name the user gives keeps today's rule: the link stays, its target is rewritten.
TEST_F(WalkLinkTest, ALinkNamedOnTheCommandLineIsFollowed) {
  fs::create_directories(PathOf("tree"));
  WriteFile(PathOf("outside.txt"), "chat\n");
  fs::create_symlink("../outside.txt", PathOf("tree/lien"));
  CliRun run = testing::RunCli({"-r", "chat", "chien", PathOf("tree/lien")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(PathOf("outside.txt")), "chien\r\n");
  EXPECT_TRUE(fs::is_symlink(PathOf("tree/lien")));
}

// With fs.protected_hardlinks=0, or while it was, another user links root's
// shadow-like file into her tree, and root's walk overwrote it in place. The
// kernel's rule is applied by the walk: a file with other links that the
// folder's owner does not own is passed over, whatever the setting is now.
TEST_F(WalkLinkTest, ARootWalkPassesOverAnotherUsersHardLinkToAFileNotHers) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other users need root";
  fs::create_directories(PathOf("tree"));
  WriteFile(PathOf("shadow"), "chat\n");  // root's
  ASSERT_EQ(chmod(PathOf("shadow").c_str(), 0600), 0);
  ASSERT_EQ(link(PathOf("shadow").c_str(), PathOf("tree/shadow").c_str()), 0);
  WriteFile(PathOf("tree/hers.txt"), "chat\n");  // hers, linked elsewhere too
  ASSERT_EQ(link(PathOf("tree/hers.txt").c_str(), PathOf("hers-elsewhere").c_str()), 0);
  WriteFile(PathOf("tree/single.txt"), "chat\n");  // root's, one name only
  testing::GiveToNobody(PathOf("tree"));
  testing::GiveToNobody(PathOf("tree/hers.txt"));
  CliRun run = testing::RunCli({"-rv", "chat", "chien", PathOf("tree")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            PathOf("tree/hers.txt") + " : 1 remplacement(s), réécrit\n" + PathOf("tree/shadow") +
                " : ignoré : il a d'autres liens physiques et n'appartient pas au propriétaire "
                "du dossier : un autre utilisateur a pu l'y lier (règle fs.protected_hardlinks "
                "du noyau, appliquée sous root)\n" +
                PathOf("tree/single.txt") +
                " : 1 remplacement(s), réécrit\n"
                "Total : 2 remplacement(s), 2 fichier(s) réécrit(s), 0 inchangé(s), 1 ignoré(s), "
                "0 en échec\n");
  EXPECT_EQ(ReadFile(PathOf("shadow")), "chat\n");
  EXPECT_EQ(ReadFile(PathOf("hers-elsewhere")), "chien\r\n");
  // Named, it is the user's own choice.
  run = testing::RunCli({"chat", "chien", PathOf("tree/shadow")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(PathOf("shadow")), "chien\r\n");
}

// /proc and /sys show settings as empty ordinary files: named, or through a
// link named, they are refused as not ordinary.
TEST_F(WalkLinkTest, FilesOfPseudoFileSystemsAreNotOrdinary) {
  fs::create_symlink("/proc/self/comm", PathOf("lien"));
  for (const std::string& path :
       {std::string("/proc/self/comm"), PathOf("lien"), std::string("/sys/kernel/profiling")}) {
    if (!fs::exists(path)) continue;
    CliRun run = testing::RunCli({"a", "b", path});
    EXPECT_EQ(run.status, 1) << path;
    EXPECT_NE(run.err.find("Ce n'est pas un fichier ordinaire"), std::string::npos) << run.err;
  }
}

// The walk lists a folder, then the file is rewritten: a folder of its path
// swapped for a link in between must lead nowhere else. The command line
// gives no moment to swap at without timing, so the rewrite's own rule is
// tested here: a path whose folder is a link is refused when it comes from a
// walk, and followed when the user named it.
TEST_F(WalkLinkTest, APathFromAWalkIsFollowedThroughNoLink) {
  fs::create_directories(PathOf("elsewhere"));
  fs::create_directories(PathOf("tree/real"));
  WriteFile(PathOf("elsewhere/f.txt"), "chat\n");
  WriteFile(PathOf("tree/real/g.txt"), "chat\n");
  fs::create_directory_symlink("../elsewhere", PathOf("tree/swapped"));
  fs::create_directory_symlink("tree", PathOf("tree-link"));
  struct Case {
    std::string path;
    bool follow_links;
    std::string after;  // of `read_back`
    std::string read_back;
  };
  const Case cases[] = {
      {PathOf("tree/swapped/f.txt"), false, "chat\n", PathOf("elsewhere/f.txt")},
      {PathOf("tree-link/real/g.txt"), false, "chat\n", PathOf("tree/real/g.txt")},
      {PathOf("tree/real/g.txt"), false, "chien\r\n", PathOf("tree/real/g.txt")},
      {PathOf("tree/swapped/f.txt"), true, "chien\r\n", PathOf("elsewhere/f.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.follow_links ? " followed" : " not followed"));
    ReplaceOptions options;
    options.follow_links = c.follow_links;
    if (c.after == "chat\n") {
      EXPECT_NE(testing::FailureMessageOf([&] {
                  ReplaceInFile(c.path, "chat", "chien", options);
                }).find("Impossible d'ouvrir le fichier"),
                std::string::npos);
    } else {
      ReplaceInFile(c.path, "chat", "chien", options);
    }
    EXPECT_EQ(ReadFile(c.read_back), c.after);
  }
}

// Another user swaps a folder for a link while the walk runs; here the swaps
// come at the worst moments for certain, between the steps of the walk.
TEST_F(WalkLinkTest, FoldersSwappedForLinksDuringTheWalkLeadNowhereElse) {
  using cli::FolderEntry;
  using cli::WalkedFolder;
  fs::create_directories(PathOf("tree/sub"));
  fs::create_directories(PathOf("outside"));
  WriteFile(PathOf("outside/secret.txt"), "chat\n");
  std::unique_ptr<WalkedFolder> tree;
  ASSERT_EQ(WalkedFolder::OpenNamed(PathOf("tree"), tree), 0);
  std::vector<std::pair<std::string, FolderEntry>> entries;
  ASSERT_EQ(tree->List(entries), 0);
  ASSERT_EQ(entries, (decltype(entries){{"sub", FolderEntry::kFolder}}));

  // Listed as a folder, a link by the time it is opened.
  fs::rename(PathOf("tree/sub"), PathOf("sub-moved"));
  fs::create_directory_symlink(PathOf("outside"), PathOf("tree/sub"));
  std::unique_ptr<WalkedFolder> sub;
  const int error = tree->OpenChild("sub", PathOf("tree/sub"), sub);
  EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << std::strerror(error);

  // The open folder itself swapped: the walk goes on in the folder it opened.
  fs::rename(PathOf("tree"), PathOf("tree-moved"));
  fs::create_directory_symlink(PathOf("outside"), PathOf("tree"));
  entries.clear();
  ASSERT_EQ(tree->List(entries), 0);
  EXPECT_EQ(entries, (decltype(entries){{"sub", FolderEntry::kLink}}));
}

}  // namespace
}  // namespace remplacer
