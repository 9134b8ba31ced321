// A real full disk: a small tmpfs mounted in a private mount namespace of a child
// process (so nothing outlives the test), holding a file whose new content does
// not fit, or many files with room or inodes for a few in progress at a time.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "replace/messages/failure.h"
#include "replace/messages/system_error_text.h"
#include "replace/replace_in_file.h"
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

// A disk with room, or inodes, for a few files in progress at a time.
struct ShortDisk {
  const char* what;
  const char* type;    // of file system
  const char* make;    // the command that makes its image, "" for a tmpfs
  bool out_of_inodes;  // else out of room
};

void PrintTo(const ShortDisk& disk, std::ostream* out) { *out << disk.what; }

constexpr int kShortDiskFiles = 300;
// Each file grows from under one block of 4 KiB to over one.
const std::string kShortDiskOld = Lines(600, "chat\n"), kShortDiskNew = Lines(600, "chien\r\n");
// Room left besides the files' growth: a few files in progress, old and new,
// and what the file system's own records take.
constexpr long kShortDiskSlack = 256 << 10;

const ShortDisk kShortDisks[] = {
    {"tmpfs, room", "tmpfs", "", false},
    {"tmpfs, inodes", "tmpfs", "", true},
    {"ext4, room", "ext4", "mkfs.ext4 -q -F -b 4096 -m 0 -N 1024", false},
    {"ext4, inodes", "ext4", "mkfs.ext4 -q -F -b 4096 -m 0 -N 1024", true},
    // Inodes are made as they are needed there, as long as there is room.
    {"xfs, room", "xfs", "mkfs.xfs -q -f", false},
    {"btrfs, room", "btrfs", "mkfs.btrfs -q -f", false},
};

class ShortDiskTest : public testing::TempFolderTest,
                      public ::testing::WithParamInterface<ShortDisk> {};

// Uses up the disk at `root` but for `room` bytes, or but for `inodes` inodes.
std::string UseUp(const std::string& root, bool out_of_inodes, long room, int inodes) {
  if (out_of_inodes) {
    std::vector<std::string> made;
    for (;;) {
      const std::string name = root + "/i" + std::to_string(made.size());
      const int file = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
      if (file < 0) break;
      close(file);
      made.push_back(name);
    }
    if (errno != ENOSPC) return "filling the inodes: " + SystemErrorText(errno);
    for (int i = 0; i < inodes && !made.empty(); ++i, made.pop_back()) unlink(made.back().c_str());
    return "";
  }
  struct statvfs free_now {};
  statvfs(root.c_str(), &free_now);
  const long filler = static_cast<long>(free_now.f_bavail * free_now.f_frsize) - room;
  if (filler <= 0) return "the disk is too small";
  const int file = open((root + "/fill").c_str(), O_CREAT | O_WRONLY, 0600);
  const int error = file < 0 ? errno : posix_fallocate(file, 0, filler);
  if (file >= 0) close(file);
  return error == 0 ? "" : "filling the room: " + SystemErrorText(error);
}

// A run of many files on a disk that takes a few of them in progress at a time
// does what a run of each file alone does: every file gets its new content, by
// rename (a new inode, none overwritten in place), and nothing is left beside
// them. Files that fail for want of room go back until the others are done.
TEST_P(ShortDiskTest, ARunOfManyFilesDoesWhatOneRunPerFileDoes) {
  const ShortDisk& disk_kind = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
  const std::string make = disk_kind.make;
  if (!make.empty() &&
      std::system(("command -v " + make.substr(0, make.find(' ')) + " >/dev/null").c_str()) != 0) {
    GTEST_SKIP() << make << " is not installed";
  }
  const std::string disk = PathOf("disque"), folder = disk + "/d", image = PathOf("disque.img");
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  const auto file = [&folder](int i) { return folder + "/f" + std::to_string(i) + ".txt"; };
  std::vector<ino_t> inodes;
  auto set_up = [&]() -> std::string {
    auto failed = [](const std::string& what) { return what + ": " + SystemErrorText(errno); };
    if (unshare(CLONE_NEWNS) != 0) return failed("unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return failed("making mounts private");
    if (make.empty()) {
      if (mount("remplacer-test", disk.c_str(), "tmpfs", 0, "size=8m,nr_inodes=1024") != 0)
        return failed("mount -t tmpfs");
    } else {
      // xfs takes no smaller disk; the image is sparse.
      const int made_image = open(image.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
      const bool sized = made_image >= 0 && ftruncate(made_image, 320 << 20) == 0;
      if (made_image >= 0) close(made_image);
      if (!sized) return failed("making the image");
      const std::string made = make + " " + image + " >/dev/null 2>&1";
      if (std::system(made.c_str()) != 0) return made + " failed";
      const std::string mounted = "mount -t " + std::string(disk_kind.type) + " -o loop " + image +
                                  " " + disk + " >/dev/null 2>&1";
      if (std::system(mounted.c_str()) != 0) return "no loop device: " + mounted + " failed";
    }
    if (mkdir(folder.c_str(), 0755) != 0) return failed("mkdir");
    for (int i = 0; i < kShortDiskFiles; ++i) {
      WriteFile(file(i), kShortDiskOld);
      struct stat status {};
      stat(file(i).c_str(), &status);
      inodes.push_back(status.st_ino);
    }
    sync();
    return UseUp(disk, disk_kind.out_of_inodes, kShortDiskFiles * 4096L + kShortDiskSlack, 2);
  };
  testing::CliRun run;
  auto body = [&] { run = testing::RunCli({"-r", "chat", "chien", folder}); };
  // The exit status, the first failure, files not new, files overwritten in
  // place, and the names in the folder; one a line.
  auto inspect = [&] {
    int not_new = 0, in_place = 0;
    std::vector<std::string> names;
    for (int i = 0; i < kShortDiskFiles; ++i) {
      struct stat status {};
      stat(file(i).c_str(), &status);
      not_new += ReadFile(file(i)) != kShortDiskNew ? 1 : 0;
      in_place += status.st_ino == inodes[i] ? 1 : 0;
      names.push_back(file(i).substr(folder.size() + 1));
    }
    std::sort(names.begin(), names.end());
    std::string expected_listing;
    for (const std::string& name : names)
      expected_listing += (expected_listing.empty() ? "" : " ") + name;
    const std::string listing = NamesIn(folder);
    return std::to_string(run.status) + "\n" + run.err.substr(0, run.err.find('\n')) + "\n" +
           std::to_string(not_new) + "\n" + std::to_string(in_place) + "\n" +
           (listing == expected_listing ? "" : listing);
  };
  testing::ChildResult result = testing::RunInChild(set_up, body, inspect);
  if (!result.ran) GTEST_SKIP() << "no such disk for the test: " << result.message;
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
