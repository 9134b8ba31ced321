// Root walks a tree that another user may write: no symbolic link in it leads
// the rewrite out of the tree, nor into /proc or /sys. Unix only: making
// symbolic links on Windows needs a privilege (Wine makes none), /proc and
// /sys are Linux's, and Windows' walk is tested with its junctions in
// windows/folder_link_test.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/file_listing.h"
#include "cli/folder_entry.h"
#include "replace/base/native_file.h"
#include "replace/file/name_resolution.h"
#include "replace/file/step_hook.h"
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

// A link, whose target the walk does not look up, is told of only where its
// name would be taken both as a file and as a folder; one the filters leave
// out is not told of at all.
TEST_F(WalkLinkTest, FiltersLeaveLinksOutByTheirNames) {
  fs::create_directories(PathOf("tree"));
  fs::create_directories(PathOf("elsewhere"));
  WriteFile(PathOf("outside.txt"), "chat\n");
  fs::create_symlink("../outside.txt", PathOf("tree/.lien"));
  fs::create_symlink("../outside.txt", PathOf("tree/vendor.min.js"));
  fs::create_directory_symlink("../elsewhere", PathOf("tree/node_modules"));
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{}, {"node_modules", "vendor.min.js"}},
      {{"--hidden"}, {".lien", "node_modules", "vendor.min.js"}},
      {{"--exclude=*.min.js"}, {"node_modules"}},
      {{"--exclude-dir=node_modules"}, {"vendor.min.js"}},
      {{"--include=*.js"}, {"vendor.min.js"}},
  };
  for (const auto& [options, told] : cases) {
    SCOPED_TRACE(::testing::PrintToString(options));
    std::vector<std::string> arguments = {"-rv"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"chat", "chien", PathOf("tree")});
    CliRun run = testing::RunCli(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string expected;
    for (const std::string& name : told) expected += PathOf("tree/" + name) + kLinkSkipped;
    expected += "Total : 0 remplacement(s), 0 fichier(s) réécrit(s), 0 inchangé(s), " +
                std::to_string(told.size()) + " ignoré(s), 0 en échec\n";
    EXPECT_EQ(run.out, expected);
  }
  EXPECT_EQ(ReadFile(PathOf("outside.txt")), "chat\n");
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
// swapped for a link in between must lead nowhere else. The rewrite takes the
// file as the walk found it, its folder's descriptor and its name, and looks
// none of its path up again; the name itself swapped for a link is refused.
TEST_F(WalkLinkTest, AFileFromAWalkIsRewrittenInTheFolderTheWalkOpened) {
  using cli::WalkedFolder;
  struct Case {
    const char* what;
    const char* moved;  // renamed aside, and a link to "elsewhere" put in its place
    const char* link_target;
    bool rewritten;         // else refused
    const char* read_back;  // where the file the walk saw is afterwards
  };
  const Case cases[] = {
      {"the file's folder", "tree/sub", "../elsewhere", true, "sub-moved/f.txt"},
      {"the folder walked", "tree", "elsewhere-top", true, "tree-moved/sub/f.txt"},
      {"the file itself", "tree/sub/f.txt", "../../elsewhere/f.txt", false, "tree/sub/f.txt-moved"},
      {"nothing", nullptr, nullptr, true, "tree/sub/f.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"tree", "tree-moved", "sub-moved", "elsewhere", "elsewhere-top"}) {
      fs::remove_all(PathOf(name));
    }
    fs::create_directories(PathOf("tree/sub"));
    fs::create_directories(PathOf("elsewhere"));
    fs::create_directories(PathOf("elsewhere-top/sub"));
    WriteFile(PathOf("tree/sub/f.txt"), "chat\n");
    WriteFile(PathOf("elsewhere/f.txt"), "chat\n");
    WriteFile(PathOf("elsewhere-top/sub/f.txt"), "chat\n");
    std::shared_ptr<const FileLocation> named;
    ASSERT_EQ(ResolveName(PathOf("tree"), named), 0);
    std::unique_ptr<WalkedFolder> tree, sub;
    ASSERT_EQ(WalkedFolder::OpenNamed(*named, PathOf("tree"), tree), 0);
    ASSERT_EQ(tree->OpenChild("sub", PathOf("tree/sub"), sub), 0);
    std::string passed_over_because;
    const std::shared_ptr<const FileLocation> file =
        sub->LocationOf("f.txt", PathOf("tree/sub/f.txt"), passed_over_because);
    if (c.moved != nullptr) {
      const std::string moved = PathOf(c.moved);
      fs::rename(moved,
                 std::string(c.moved) == "tree/sub" ? PathOf("sub-moved") : moved + "-moved");
      fs::create_symlink(c.link_target, moved);
    }
    std::string failure;
    try {
      PreparedReplacement prepared = PrepareReplaceInFile(file, file->path(), "chat", "chien");
      FinishReplaceInFile(prepared, {});
    } catch (const Failure& error) {
      failure = error.what();
    }
    EXPECT_EQ(failure.empty(), c.rewritten) << failure;
    EXPECT_EQ(ReadFile(PathOf(c.read_back)), c.rewritten ? "chien\r\n" : "chat\n");
    EXPECT_EQ(ReadFile(PathOf("elsewhere/f.txt")), "chat\n");
    EXPECT_EQ(ReadFile(PathOf("elsewhere-top/sub/f.txt")), "chat\n");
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
  std::shared_ptr<const FileLocation> named;
  ASSERT_EQ(ResolveName(PathOf("tree"), named), 0);
  std::unique_ptr<WalkedFolder> tree;
  ASSERT_EQ(WalkedFolder::OpenNamed(*named, PathOf("tree"), tree), 0);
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

// Another user swaps a part of the way for a link into a tree of theirs that
// mirrors it, at each step from the name to the rename (through the library's
// step hook, not by timing): for an operand walked by -r, a file named, and a
// name read from --files0-from. Nothing outside what the listing found may
// change: a file is rewritten where the listing found it, or not at all, and
// then a failure says so.
TEST_F(WalkLinkTest, APartOfTheWaySwappedAtAnyStepLeadsNowhereElse) {
  struct Mode {
    const char* what;
    const char* operand;  // relative to the test's folder
    bool recursive, listed;
  };
  const Mode modes[] = {{"walked", "haut/bas", true, false},
                        {"named", "haut/bas/f.txt", false, false},
                        {"listed", "haut/bas/f.txt", false, true}};
  const std::pair<RewriteStep, const char*> steps[] = {
      {RewriteStep::kNameFollowed, "once the name is followed"},
      {RewriteStep::kFolderListed, "once a folder is listed"},
      {RewriteStep::kFileOpened, "once the file is open"},
      {RewriteStep::kStaging, "before the new content is made"},
      {RewriteStep::kPuttingInPlace, "before the rename"}};
  // Renamed aside (to NAME.vrai), and a link into autre/ put in its place.
  const char* const swapped_parts[] = {"haut", "haut/bas", "haut/bas/f.txt", "haut/bas/sub"};
  const std::vector<std::string> files = {"haut/bas/f.txt", "haut/bas/sub/g.txt"};
  for (const Mode& mode : modes) {
    for (const auto& [step, when] : steps) {
      for (const std::string swapped : swapped_parts) {
        // A walk alone lists folders and enters one.
        if (!mode.recursive && (step == RewriteStep::kFolderListed || swapped == "haut/bas/sub")) {
          continue;
        }
        SCOPED_TRACE(std::string(mode.what) + ", " + swapped + " swapped " + when);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
          fs::remove_all(entry.path());
        }
        for (const std::string& file : files) {
          fs::create_directories(fs::path(PathOf(file)).parent_path());
          fs::create_directories(fs::path(PathOf("autre/" + file)).parent_path());
          WriteFile(PathOf(file), "chat\n");
          WriteFile(PathOf("autre/" + file), "chat de l'autre\n");
        }
        bool swapped_yet = false;
        SetStepHookForTesting([&](RewriteStep reached) {
          if (reached != step || swapped_yet) return;
          swapped_yet = true;
          fs::rename(PathOf(swapped), PathOf(swapped + ".vrai"));
          fs::create_symlink(PathOf("autre/" + swapped), PathOf(swapped));
        });

        // What remplacer-cli does, on one thread: list, then rewrite each file
        // where the listing found it.
        cli::Options options;
        options.recursive = mode.recursive;
        std::FILE* names = nullptr;
        if (mode.listed) {
          const std::string list = PathOf("noms");
          WriteFile(list, PathOf(mode.operand) + std::string(1, '\0'));
          options.files0_from = list;
          names = std::fopen(list.c_str(), "re");
        } else {
          options.files = {PathOf(mode.operand)};
        }
        std::map<std::string, bool> rewritten;  // by shown path: whether it said so
        cli::ListFiles(
            options, names,
            [&](cli::ListedFile file) {
              if (!file.failure.empty() || !file.skipped_because.empty()) return;
              try {
                if (file.unresolved) std::rethrow_exception(file.unresolved);
                PreparedReplacement prepared =
                    PrepareReplaceInFile(file.location, file.path, "chat", "chien");
                FinishReplaceInFile(prepared, {});
                rewritten[file.path] = true;
              } catch (const Failure&) {
                rewritten[file.path] = false;
              }
            },
            [] {});
        if (names != nullptr) std::fclose(names);
        SetStepHookForTesting({});
        EXPECT_TRUE(swapped_yet);

        for (const std::string& file : files) {
          SCOPED_TRACE(file);
          EXPECT_EQ(ReadFile(PathOf("autre/" + file)), "chat de l'autre\n");
          // The file as it was, wherever the swap moved it.
          std::string now = file;
          if (file == swapped || file.starts_with(swapped + "/")) {
            now = swapped + ".vrai" + file.substr(swapped.size());
          }
          // Listed under its own name, or, swapped before the listing, under
          // the one it was moved to.
          bool done = false;
          for (const std::string& name : {file, now}) {
            const auto said = rewritten.find(PathOf(name));
            done = done || (said != rewritten.end() && said->second);
          }
          EXPECT_EQ(ReadFile(PathOf(now)), done ? "chien\r\n" : "chat\n");
        }
        EXPECT_EQ(testing::ListingOf(PathOf("autre/haut/bas")),
                  (std::vector<std::string>{"f.txt", "sub"}));
      }
    }
  }
}

// A walk deeper than the folders it may hold open closes those far above it
// and opens them again on its way back up, by name from their parent: one
// swapped meanwhile for another folder (here a mirror holding the same names)
// is refused, and the walk lists nothing of it.
TEST_F(WalkLinkTest, AFolderClosedOnTheWayDownAndSwappedIsNotWalkedOnTheWayUp) {
  // Deeper than the walk ever holds open, whatever the limit on open files.
  const int depth = static_cast<int>(cli::WalkedFolder::MostOpenAtOnce()) + 100;
  constexpr int kSwapped = 5, kBranch = 10;  // depths
  fs::create_directories(PathOf("arbre"));
  fs::create_directories(PathOf("autre"));
  auto chain = [](int top, int levels, int branch_at, const char* branch) {
    OwnedFile folder(dup(top));
    for (int level = 1; level <= levels; ++level) {
      mkdirat(folder.get(), "d", 0755);
      folder.Reset(openat(folder.get(), "d", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (level == branch_at) {
        mkdirat(folder.get(), "e", 0755);
        OwnedFile e(openat(folder.get(), "e", O_PATH | O_DIRECTORY | O_CLOEXEC));
        OwnedFile file(openat(e.get(), branch, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        EXPECT_TRUE(file.valid());
      }
    }
  };
  OwnedFile tree(open(PathOf("arbre").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  OwnedFile mirror(open(PathOf("autre").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  chain(tree.get(), depth, kBranch, "g.txt");
  chain(mirror.get(), kBranch - kSwapped + 1, kBranch - kSwapped + 1, "g.txt");
  std::string swapped_path = PathOf("arbre");
  OwnedFile above(dup(tree.get()));
  for (int level = 1; level < kSwapped; ++level) {
    above.Reset(openat(above.get(), "d", O_PATH | O_DIRECTORY | O_CLOEXEC));
    swapped_path += "/d";
  }
  swapped_path += "/d";

  // Swapped once the deepest folder is listed: the folder at kSwapped was
  // closed long before.
  int listed = 0;
  SetStepHookForTesting([&](RewriteStep step) {
    if (step != RewriteStep::kFolderListed || ++listed != depth + 1) return;
    ASSERT_EQ(renameat(above.get(), "d", above.get(), "d.vrai"), 0);
    ASSERT_EQ(renameat(mirror.get(), "d", above.get(), "d"), 0);
  });
  cli::Options options;
  options.recursive = true;
  options.files = {PathOf("arbre")};
  std::vector<std::string> failures, files;
  cli::ListFiles(
      options, nullptr,
      [&](cli::ListedFile file) {
        if (!file.failure.empty()) failures.push_back(file.failure);
        if (file.failure.empty() && file.skipped_because.empty()) files.push_back(file.path);
      },
      [] {});
  SetStepHookForTesting({});
  EXPECT_EQ(listed, depth + 1);
  EXPECT_EQ(failures, std::vector<std::string>{"Impossible d'ouvrir le dossier \"" + swapped_path +
                                               "\". Un autre dossier a pris sa place pendant le "
                                               "parcours"});
  EXPECT_EQ(files, std::vector<std::string>{});
}

}  // namespace
}  // namespace remplacer
