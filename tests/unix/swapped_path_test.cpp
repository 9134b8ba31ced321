// Another user swaps a part of the path for a link while a rewrite runs (root
// rewriting files in a folder others may write): whatever the path names by
// then, the new content goes only to the folder that held the file that was
// read, or nowhere. Unix only: Windows' links need a privilege, and its rewrite
// works by path.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "replace/messages/failure.h"
#include "replace/replace_in_file.h"
#include "tests/leftovers.h"
#include "tests/replace_testing/read_size.h"
#include "tests/replace_testing/waiting_after.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

class SwappedPathTest : public testing::TempFolderTest {};

TEST_F(SwappedPathTest, TheNewContentGoesOnlyWhereTheFileWasRead) {
  enum class Moment { kWhileWaitingForTheLock, kWhileReading, kBeforePuttingInPlace };
  struct Case {
    const char* what;
    // Swaps, in the folder of the test, one part of "haut/bas/f.txt" for a link
    // into "autre/", which holds its own "bas/f.txt".
    void (*swap)(const std::string& root);
    bool rewritten;          // else the rewrite gives up: the file read is no longer there
    const char* read_after;  // where the file that was read is afterwards
  };
  const Case swaps[] = {
      {"the folder",
       [](const std::string& root) {
         fs::rename(root + "/haut/bas", root + "/haut/bas.vrai");
         fs::create_directory_symlink(root + "/autre/bas", root + "/haut/bas");
       },
       true, "haut/bas.vrai/f.txt"},
      {"a folder above it",
       [](const std::string& root) {
         fs::rename(root + "/haut", root + "/haut.vrai");
         fs::create_directory_symlink(root + "/autre", root + "/haut");
       },
       true, "haut.vrai/bas/f.txt"},
      {"the file",
       [](const std::string& root) {
         fs::rename(root + "/haut/bas/f.txt", root + "/haut/bas/f.vrai");
         fs::create_symlink(root + "/autre/bas/f.txt", root + "/haut/bas/f.txt");
       },
       false, "haut/bas/f.vrai"},
  };
  const std::pair<Moment, const char*> moments[] = {
      {Moment::kWhileWaitingForTheLock, "while waiting for the lock"},
      {Moment::kWhileReading, "while reading"},
      {Moment::kBeforePuttingInPlace, "before the rename"},
  };
  for (const auto& [moment, when] : moments) {
    for (bool in_place : {false, true}) {
      for (const Case& c : swaps) {
        SCOPED_TRACE(std::string(c.what) + ", " + when + (in_place ? ", in place" : ""));
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
          fs::remove_all(entry.path());
        }
        fs::create_directories(PathOf("haut/bas"));
        fs::create_directories(PathOf("autre/bas"));
        const std::string old_text = std::string(3000, 'x') + "\nchat\n";
        WriteFile(PathOf("haut/bas/f.txt"), old_text);
        WriteFile(PathOf("autre/bas/f.txt"), "chat de l'autre\n");
        if (in_place) {
          fs::create_hard_link(PathOf("haut/bas/f.txt"), PathOf("haut/bas/g.txt"));
        }

        ReplaceOptions options;
        SetReadSize(options, 512);  // several reads: the swap lands between two
        bool swapped = false;
        auto swap_once = [&] {
          if (!swapped) c.swap(folder_);
          swapped = true;
        };
        // Another run holds the lock; the swap comes while this one waits.
        int holder = -1;
        if (moment == Moment::kWhileWaitingForTheLock) {
          holder = open(PathOf("haut/bas/f.txt").c_str(), O_RDONLY);
          ASSERT_EQ(flock(holder, LOCK_EX), 0);
          SetWaitingAfter(options, std::chrono::milliseconds(0));  // told at the first try
          options.waiting = [&] {
            swap_once();
            close(holder);
          };
        } else if (moment == Moment::kWhileReading) {
          options.progress = [&](uint64_t, uint64_t) { swap_once(); };
        } else {
          options.committing = swap_once;
        }
        std::string message;
        try {
          ReplaceInFile(PathOf("haut/bas/f.txt"), "chat", "chien", options);
        } catch (const Failure& failure) {
          message = failure.what();
        }
        ASSERT_TRUE(swapped);

        EXPECT_EQ(ReadFile(PathOf("autre/bas/f.txt")), "chat de l'autre\n");
        EXPECT_EQ(testing::ListingOf(PathOf("autre/bas")), std::vector<std::string>{"f.txt"});
        const std::string read_file = PathOf(c.read_after);
        if (c.rewritten) {
          EXPECT_EQ(message, "");
          EXPECT_EQ(ReadFile(read_file), std::string(3000, 'x') + "\r\nchien\r\n");
        } else {
          // Found a link where the file was: before reading, it is not what is
          // rewritten; after, the file read is gone from its name.
          EXPECT_EQ(message, moment == Moment::kWhileWaitingForTheLock
                                 ? "Impossible d'ouvrir le fichier \"" + PathOf("haut/bas/f.txt") +
                                       "\". Ce n'est pas un fichier ordinaire"
                                 : "Impossible de remplacer le fichier \"" +
                                       PathOf("haut/bas/f.txt") +
                                       "\". Il a été modifié pendant le traitement");
          EXPECT_EQ(ReadFile(read_file), old_text);
        }
        std::vector<std::string> beside =
            testing::ListingOf(fs::path(read_file).parent_path().string());
        EXPECT_EQ(testing::TakeTemporaryNames(beside), std::vector<std::string>{});
      }
    }
  }
}

}  // namespace
}  // namespace remplacer
