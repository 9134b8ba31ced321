// A tree far deeper than any path the system takes whole (PATH_MAX): the walk
// goes down it by descriptors, rewrites every file through its folder's
// descriptor, and keeps only a few folders open. Unix only: Windows' walk goes
// by paths, which its calls bound.
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "replace/base/native_file.h"
#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::CliRun;

constexpr int kDepth = 5000;  // "d/" a level: 10,000 bytes, well past PATH_MAX

// The folder `depth` levels of "d" below `top`, with `branch` last instead
// of "d" where given. Opened level by level, as no path reaches it.
OwnedFile FolderAt(const std::string& top, int depth, const char* branch = nullptr) {
  OwnedFile folder(open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (int level = 1; level <= depth && folder.valid(); ++level) {
    const char* name = level == depth && branch != nullptr ? branch : "d";
    folder.Reset(openat(folder.get(), name, O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  return folder;
}

void Make(const OwnedFile& folder, const char* name, const std::string& content) {
  OwnedFile file(openat(folder.get(), name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ASSERT_TRUE(file.valid());
  ASSERT_EQ(write(file.get(), content.data(), content.size()),
            static_cast<ssize_t>(content.size()));
}

std::string Read(const OwnedFile& folder, const char* name) {
  OwnedFile file(openat(folder.get(), name, O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return "(missing)";
  char buffer[64];
  const ssize_t got = read(file.get(), buffer, sizeof buffer);
  return got < 0 ? "(unreadable)" : std::string(buffer, static_cast<size_t>(got));
}

class DeepTreeTest : public testing::TempFolderTest {};

TEST_F(DeepTreeTest, EveryFileOfATreeDeeperThanAnyPathIsRewritten) {
  static_assert(2 * kDepth > PATH_MAX);
  {
    OwnedFile folder(open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int level = 1; level <= kDepth; ++level) {
      ASSERT_EQ(mkdirat(folder.get(), "d", 0755), 0) << level;
      folder.Reset(openat(folder.get(), "d", O_PATH | O_DIRECTORY | O_CLOEXEC));
      ASSERT_TRUE(folder.valid()) << level;
    }
  }
  // Files near the top, past PATH_MAX and at the bottom; and beside a long
  // way down, a branch the walk takes once it has climbed back from it.
  const std::vector<int> depths = {1, 1000, 3000, kDepth};
  for (int depth : depths) Make(FolderAt(folder_, depth), "f.txt", "chat\n");
  ASSERT_EQ(mkdirat(FolderAt(folder_, 2000).get(), "e", 0755), 0);
  Make(FolderAt(folder_, 2001, "e"), "g.txt", "chat\n");

  // A low limit on open files, so that the walk must close folders on the
  // way down and open them again on the way back up.
  const testing::ChildResult result = testing::RunInChild(
      [] {
        const struct rlimit limit = {256, 256};
        return std::string(setrlimit(RLIMIT_NOFILE, &limit) == 0 ? "" : "setrlimit");
      },
      [this] {
        const CliRun run = testing::RunCli({"-rk", "chat", "chien", folder_});
        if (run.status != 0 || !run.err.empty()) {
          throw std::runtime_error(std::to_string(run.status) + " " + run.err.substr(0, 300));
        }
      });
  ASSERT_TRUE(result.ran) << result.message;
  EXPECT_FALSE(result.threw) << result.message;
  for (int depth : depths) EXPECT_EQ(Read(FolderAt(folder_, depth), "f.txt"), "chien\n") << depth;
  EXPECT_EQ(Read(FolderAt(folder_, 2001, "e"), "g.txt"), "chien\n");
}

}  // namespace
}  // namespace remplacer
