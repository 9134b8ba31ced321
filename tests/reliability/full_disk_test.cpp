// A real full disk: a small tmpfs mounted in a private mount namespace of a child
// process (so nothing outlives the test), holding a file whose new content does
// not fit, or many files with room or inodes for a few in progress at a time.
#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "replace/failure.h"
#include "replace/replace_in_file.h"
#include "replace/system_error_text.h"
#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// What the child saw.
struct FullDiskOutcome {
  std::string setup_error;  // non-empty: the disk could not be set up
  std::string message;      // the failure's message, empty when none
  bool original_intact = false;
  std::string listing;   // names in the disk's root, space-separated
  long blocks_lost = 0;  // free blocks before the call minus after it
};

FullDiskOutcome NotSetUp(const std::string& why) {
  FullDiskOutcome outcome;
  outcome.setup_error = why;
  return outcome;
}

// Names in `folder`, sorted and space-separated.
std::string NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = opendir(folder.c_str());
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

class FullDiskTest : public testing::TempFolderTest {
 protected:
  // Mounts a tmpfs of `size` on a folder of the test, puts `content` in f.txt
  // (with a second name g.txt when `hard_link`), and rewrites it, chat -> chien.
  FullDiskOutcome Run(const std::string& size, const std::string& content, bool hard_link) {
    const std::string disk = PathOf("disque");
    if (mkdir(disk.c_str(), 0755) != 0) return NotSetUp("mkdir");
    const std::string file = disk + "/f.txt", second_name = disk + "/g.txt";
    struct statvfs before {};
    auto set_up = [&]() -> std::string {
      auto failed = [](const std::string& what) { return what + ": " + SystemErrorText(errno); };
      if (unshare(CLONE_NEWNS) != 0) return failed("unshare(CLONE_NEWNS)");
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("making mounts private");
      if (mount("remplacer-test", disk.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
        return failed("mount -t tmpfs");
      WriteFile(file, content);
      if (ReadFile(file) != content) return "the content does not fit at all";
      if (hard_link && link(file.c_str(), second_name.c_str()) != 0) return failed("link");
      statvfs(disk.c_str(), &before);
      return "";
    };
    // Intact, listing, blocks lost; one a line.
    auto inspect = [&] {
      struct statvfs after {};
      statvfs(disk.c_str(), &after);
      bool intact = ReadFile(file) == content && (!hard_link || ReadFile(second_name) == content);
      return std::string(intact ? "1" : "0") + "\n" + NamesIn(disk) + "\n" +
             std::to_string(static_cast<long>(before.f_bfree) - static_cast<long>(after.f_bfree));
    };
    testing::ChildResult result = testing::RunInChild(
        set_up, [&file] { ReplaceInFile(file, "chat", "chien"); }, inspect);
    if (!result.ran) return NotSetUp(result.message);
    FullDiskOutcome outcome;
    outcome.message = result.message;
    std::istringstream inspection(result.inspection);
    std::string intact, blocks_lost;
    std::getline(inspection, intact);
    std::getline(inspection, outcome.listing);
    std::getline(inspection, blocks_lost);
    outcome.original_intact = intact == "1";
    outcome.blocks_lost = std::stol(blocks_lost);
    return outcome;
  }
};

std::string Lines(int count, const char* line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

TEST_F(FullDiskTest, NewContentThatDoesNotFitLeavesTheOriginal) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // 600 KiB growing to 840 KiB: old and new together outgrow the 1 MiB disk.
  FullDiskOutcome outcome = Run("1m", Lines(120 * 1024, "chat\n"), false);
  if (!outcome.setup_error.empty())
    GTEST_SKIP() << "no tmpfs for the test: " << outcome.setup_error;
  EXPECT_EQ(outcome.message, "Erreur d'écriture dans le flux");
  EXPECT_TRUE(outcome.original_intact);
  EXPECT_EQ(outcome.listing, "f.txt");
  EXPECT_EQ(outcome.blocks_lost, 0) << "the staging file still holds room";
}

TEST_F(FullDiskTest, AHardLinkedFileThatCannotGrowInPlaceIsLeftAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // 400 KiB growing to 560 KiB: the staged copy fits beside the original, but the
  // original cannot then grow to the new size.
  FullDiskOutcome outcome = Run("1m", Lines(80 * 1024, "chat\n"), true);
  if (!outcome.setup_error.empty())
    GTEST_SKIP() << "no tmpfs for the test: " << outcome.setup_error;
  EXPECT_EQ(outcome.message, "Erreur d'écriture dans le flux");
  EXPECT_TRUE(outcome.original_intact);
  EXPECT_EQ(outcome.listing, "f.txt g.txt");
  EXPECT_EQ(outcome.blocks_lost, 0) << "room claimed and not given back";
}

// What a disk with room for a few files in progress at a time must run out of.
struct ShortDisk {
  const char* what;
  // The tmpfs option that leaves it short once the files are written, from
  // its pages and inodes in use.
  std::string (*option)(unsigned long pages_used, unsigned long inodes_used);
};

void PrintTo(const ShortDisk& disk, std::ostream* out) { *out << disk.what; }

constexpr int kShortDiskFiles = 300;
// Each file grows from two pages to three.
const std::string kShortDiskOld = Lines(1200, "chat\n"), kShortDiskNew = Lines(1200, "chien\r\n");

const ShortDisk kShortDisks[] = {
    // Room for every file's growth, and for two files more, old and new.
    {"room",
     [](unsigned long pages, unsigned long) {
       return "size=" + std::to_string((pages + kShortDiskFiles + 6) * 4) + "k";
     }},
    {"inodes",
     [](unsigned long, unsigned long inodes) { return "nr_inodes=" + std::to_string(inodes + 2); }},
};

class ShortDiskTest : public testing::TempFolderTest,
                      public ::testing::WithParamInterface<ShortDisk> {};

// A run of many files on a disk that takes a few of them in progress at a time
// does what a run of each file alone does: every file gets its new content, by
// rename (a new inode, none overwritten in place), and nothing is left beside
// them. Files that fail for want of room go back until the others are done.
TEST_P(ShortDiskTest, ARunOfManyFilesDoesWhatOneRunPerFileDoes) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string disk = PathOf("disque");
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  const auto file = [&disk](int i) { return disk + "/f" + std::to_string(i) + ".txt"; };
  std::vector<ino_t> inodes;
  auto set_up = [&]() -> std::string {
    auto failed = [](const std::string& what) { return what + ": " + SystemErrorText(errno); };
    if (unshare(CLONE_NEWNS) != 0) return failed("unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return failed("making mounts private");
    if (mount("remplacer-test", disk.c_str(), "tmpfs", 0, "size=16m") != 0)
      return failed("mount -t tmpfs");
    for (int i = 0; i < kShortDiskFiles; ++i) {
      WriteFile(file(i), kShortDiskOld);
      struct stat status {};
      stat(file(i).c_str(), &status);
      inodes.push_back(status.st_ino);
    }
    struct statvfs used {};
    statvfs(disk.c_str(), &used);
    const std::string option =
        GetParam().option(used.f_blocks - used.f_bfree, used.f_files - used.f_ffree);
    if (mount("remplacer-test", disk.c_str(), "tmpfs", MS_REMOUNT, option.c_str()) != 0)
      return failed("mount -o remount," + option);
    return "";
  };
  testing::CliRun run;
  auto body = [&] { run = testing::RunCli({"-r", "chat", "chien", disk}); };
  // The exit status, the first failure, files not new, files overwritten in
  // place, and the names in the disk's root; one a line.
  auto inspect = [&] {
    int not_new = 0, in_place = 0;
    for (int i = 0; i < kShortDiskFiles; ++i) {
      struct stat status {};
      stat(file(i).c_str(), &status);
      not_new += ReadFile(file(i)) != kShortDiskNew ? 1 : 0;
      in_place += status.st_ino == inodes[i] ? 1 : 0;
    }
    std::vector<std::string> expected_names;
    for (int i = 0; i < kShortDiskFiles; ++i)
      expected_names.push_back(file(i).substr(disk.size() + 1));
    std::sort(expected_names.begin(), expected_names.end());
    std::string expected_listing;
    for (const std::string& name : expected_names)
      expected_listing += (expected_listing.empty() ? "" : " ") + name;
    return std::to_string(run.status) + "\n" + run.err.substr(0, run.err.find('\n')) + "\n" +
           std::to_string(not_new) + "\n" + std::to_string(in_place) + "\n" +
           (NamesIn(disk) == expected_listing ? "" : NamesIn(disk));
  };
  testing::ChildResult result = testing::RunInChild(set_up, body, inspect);
  if (!result.ran) GTEST_SKIP() << "no tmpfs for the test: " << result.message;
  std::istringstream inspection(result.inspection);
  std::string status, first_failure, not_new, in_place, left_beside;
  std::getline(inspection, status);
  std::getline(inspection, first_failure);
  std::getline(inspection, not_new);
  std::getline(inspection, in_place);
  std::getline(inspection, left_beside);
  EXPECT_EQ(status, "0") << first_failure;
  EXPECT_EQ(not_new, "0") << "files that kept their old content";
  EXPECT_EQ(in_place, "0") << "files overwritten in place, where a run alone renames";
  EXPECT_EQ(left_beside, "") << "names left beside the files";
}

INSTANTIATE_TEST_SUITE_P(OutOf, ShortDiskTest, ::testing::ValuesIn(kShortDisks));

}  // namespace
}  // namespace remplacer
