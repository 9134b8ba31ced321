// A real full disk: a 1 MiB tmpfs mounted in a private mount namespace of a child
// process (so nothing outlives the test), holding a file whose new content does
// not fit.
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "replace/failure.h"
#include "replace/system_error_text.h"
#include "replace/replace_in_file.h"
#include "tests/reliability/leftovers.h"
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
  std::string listing;      // names in the disk's root, space-separated
  long blocks_lost = 0;     // free blocks before the call minus after it
};

FullDiskOutcome NotSetUp(const std::string& why) {
  FullDiskOutcome outcome;
  outcome.setup_error = why;
  return outcome;
}

class FullDiskTest : public testing::TempFolderTest {
 protected:
  // Mounts a tmpfs of `size` on a folder of the test, puts `content` in f.txt
  // (with a second name g.txt when `hard_link`), and rewrites it, chat -> chien.
  FullDiskOutcome Run(const std::string& size, const std::string& content, bool hard_link) {
    const std::string disk = PathOf("disque");
    if (mkdir(disk.c_str(), 0755) != 0) return NotSetUp("mkdir");
    int channel[2];
    if (pipe(channel) != 0) return NotSetUp("pipe");
    pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      std::string report = InChild(disk, size, content, hard_link);
      ssize_t ignored = write(channel[1], report.data(), report.size());
      (void)ignored;
      _exit(0);
    }
    close(channel[1]);
    std::string report;
    char buffer[4096];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) report.append(buffer, got);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    // Fields: setup error, message, intact, listing, blocks lost; one a line.
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
      fields.push_back(report.substr(start, end - start));
    if (fields.size() != 5) return NotSetUp("the child died: " + report);
    return {fields[0], fields[1], fields[2] == "1", fields[3], std::stol(fields[4])};
  }

  static std::string InChild(const std::string& disk, const std::string& size,
                             const std::string& content, bool hard_link) {
    auto setup_failed = [](const std::string& what) {
      return what + ": " + SystemErrorText(errno) + "\n\n0\n\n0\n";
    };
    if (unshare(CLONE_NEWNS) != 0) return setup_failed("unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return setup_failed("making mounts private");
    if (mount("remplacer-test", disk.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
      return setup_failed("mount -t tmpfs");
    const std::string file = disk + "/f.txt";
    WriteFile(file, content);
    if (ReadFile(file) != content) return "the content does not fit at all\n\n0\n\n0\n";
    if (hard_link && link(file.c_str(), (disk + "/g.txt").c_str()) != 0)
      return setup_failed("link");
    struct statvfs before {}, after {};
    statvfs(disk.c_str(), &before);
    std::string message;
    try {
      ReplaceInFile(file, "chat", "chien");
    } catch (const Failure& failure) {
      message = failure.what();
    }
    statvfs(disk.c_str(), &after);
    bool intact = ReadFile(file) == content && (!hard_link || ReadFile(disk + "/g.txt") == content);
    std::string listing;
    DIR* folder = opendir(disk.c_str());
    std::vector<std::string> names;
    while (dirent* entry = readdir(folder)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) listing += (listing.empty() ? "" : " ") + name;
    return "\n" + message + "\n" + (intact ? "1" : "0") + "\n" + listing + "\n" +
           std::to_string(static_cast<long>(before.f_bfree) - static_cast<long>(after.f_bfree)) +
           "\n";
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
  if (!outcome.setup_error.empty()) GTEST_SKIP() << "no tmpfs for the test: " << outcome.setup_error;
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
  if (!outcome.setup_error.empty()) GTEST_SKIP() << "no tmpfs for the test: " << outcome.setup_error;
  EXPECT_EQ(outcome.message, "Erreur d'écriture dans le flux");
  EXPECT_TRUE(outcome.original_intact);
  EXPECT_EQ(outcome.listing, "f.txt g.txt");
  EXPECT_EQ(outcome.blocks_lost, 0) << "room claimed and not given back";
}

}  // namespace
}  // namespace remplacer
