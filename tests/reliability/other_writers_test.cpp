// Other programs at work on the same file, where only Unix lets them: a lock
// taken with flock() is waited for, and a change made while the file is still
// being read (Windows' share mode refuses it) makes the rewrite give up. Two
// rewrites at once, and changes made once the file is read, are in the
// contract suite, on every system.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "replace/encoding/code_page.h"
#include "replace/messages/failure.h"
#include "replace/replace_in_file.h"
#include "tests/fuzz/reference.h"
#include "tests/leftovers.h"
#include "tests/replace_testing/read_size.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class OtherWritersTest : public testing::TempFolderTest {
 protected:
  std::vector<std::string> LeftBeside(std::vector<std::string> listing) {
    std::vector<std::string> left = testing::TakeTemporaryNames(listing);
    std::vector<std::string> copies = testing::TakeRecoveryCopies(listing, "f.txt");
    left.insert(left.end(), copies.begin(), copies.end());
    return left;
  }
};

// The lock held by another program: the rewrite waits, says so, can be
// cancelled while it waits, and rewrites whatever file the path names once the
// lock is let go, even a new one renamed into place meanwhile.
TEST_F(OtherWritersTest, ALockedFileIsWaitedForThenRewritten) {
  struct Case {
    const char* what;
    bool renamed_over_while_waiting;
    bool cancelled;
  };
  const Case cases[] = {
      {"the same file, let go", false, false},
      {"a new file renamed over it meanwhile", true, false},
      {"cancelled while waiting", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(PathOf("f.txt"), "chat 1\n");
    int holder = open(PathOf("f.txt").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    std::promise<void> told;
    std::atomic<bool> cancel{false};
    ReplaceOptions options;
    options.waiting = [&told] { told.set_value(); };
    options.cancelled = [&cancel] { return cancel.load(); };
    auto rewrite = std::async(std::launch::async, [&] {
      return ReplaceInFile(PathOf("f.txt"), "chat", "chien", options);
    });
    ASSERT_EQ(told.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the rewrite should say that it waits";
    EXPECT_EQ(ReadFile(PathOf("f.txt")), "chat 1\n");
    if (c.renamed_over_while_waiting) {
      WriteFile(PathOf("new.txt"), "chat 2\n");
      ASSERT_EQ(rename(PathOf("new.txt").c_str(), PathOf("f.txt").c_str()), 0);
    }
    if (c.cancelled) cancel = true;
    close(holder);  // lets the lock go
    ReplaceOutcome outcome = rewrite.get();
    EXPECT_EQ(outcome.cancelled, c.cancelled);
    std::string expected = c.cancelled                    ? "chat 1\n"
                           : c.renamed_over_while_waiting ? "chien 2\r\n"
                                                          : "chien 1\r\n";
    EXPECT_EQ(ReadFile(PathOf("f.txt")), expected);
    EXPECT_EQ(LeftBeside(Listing()), std::vector<std::string>{});
  }
}

// Another program changes the file while it is being read, without a lock: the
// rewrite gives up with its own message, and the other program's work stays.
TEST_F(OtherWritersTest, AChangeFromOutsideIsKeptAndTheRewriteGivesUp) {
  struct Case {
    const char* what;
    bool in_place;
    void (*change)(const std::string& file, const std::string& folder);
    std::string expected;  // the file afterwards
  };
  auto write_into = [](const std::string& file, const std::string&) {
    int fd = open(file.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, "CHAT", 4, 0), 4);  // same size: only the times tell
    close(fd);
  };
  auto append = [](const std::string& file, const std::string&) {
    int fd = open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(write(fd, "plus\n", 5), 5);
    close(fd);
  };
  auto save_as_editors_do = [](const std::string& file, const std::string& folder) {
    WriteFile(folder + "/edited", "edited\n");
    ASSERT_EQ(rename((folder + "/edited").c_str(), file.c_str()), 0);
  };
  auto remove = [](const std::string& file, const std::string&) { unlink(file.c_str()); };
  const std::string old_text = std::string(2000, 'x') + "\nchat\n";
  const Case cases[] = {
      {"written into", false, write_into, "CHAT" + old_text.substr(4)},
      {"written into, in place", true, write_into, "CHAT" + old_text.substr(4)},
      {"appended to", false, append, old_text + "plus\n"},
      {"appended to, in place", true, append, old_text + "plus\n"},
      {"saved over by rename", false, save_as_editors_do, "edited\n"},
      {"saved over by rename, in place", true, save_as_editors_do, "edited\n"},
      {"removed", false, remove, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = PathOf("f.txt");
    WriteFile(file, old_text);
    if (c.in_place) link(file.c_str(), PathOf("g.txt").c_str());
    ReplaceOptions options;
    SetReadSize(options, 512);  // several reads: the change lands between two
    bool changed = false;
    options.progress = [&](uint64_t, uint64_t) {
      if (!changed) c.change(file, folder_);
      changed = true;
    };
    std::string message;
    try {
      ReplaceInFile(file, "chat", "chien", options);
    } catch (const Failure& failure) {
      message = failure.what();
    }
    EXPECT_EQ(message, "Impossible de remplacer le fichier \"" + file +
                           "\". Il a été modifié pendant le traitement");
    if (c.expected.empty()) {
      EXPECT_NE(access(file.c_str(), F_OK), 0) << "a removed file stays removed";
    } else {
      EXPECT_EQ(ReadFile(file), c.expected);
    }
    EXPECT_EQ(LeftBeside(Listing()), std::vector<std::string>{});
    unlink(PathOf("g.txt").c_str());
  }
}

// Another program appends lines to a hard-linked file, so written over in
// place, from the moment the rewrite first changes it (inotify tells it), after
// a pause of up to 2 ms: in every round every line appended is in the file
// afterwards, after the whole new content where the rewrite finished, and
// where it gave up it says so and names the copy.
TEST_F(OtherWritersTest, LinesAppendedDuringAnOverwriteInPlaceAreNeverLost) {
  struct Case {
    const char* what;
    const char* replacement;
  } cases[] = {{"a shorter new content", "ETE"}, {"a longer new content", "ETEEEE"}};
  std::string old_text;
  while (old_text.size() < (4u << 20)) old_text += "été une ligne\n";
  const std::string file = PathOf("f.txt");
  ReplaceOptions options;
  options.code_page = &CodePage::Named("UTF-8");
  constexpr int kRounds = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t count = 0;
    const std::string new_text =
        reference::RewriteFile(old_text, "été", c.replacement, *options.code_page, count);
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      WriteFile(file, old_text);
      ASSERT_EQ(link(file.c_str(), PathOf("g.txt").c_str()), 0);
      const int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_MODIFY), 0);
      std::string appended;
      std::thread appender([&] {
        pollfd changed{watch, POLLIN, 0};
        if (poll(&changed, 1, 30000) != 1) return;
        std::this_thread::sleep_for(std::chrono::microseconds(round * 2000 / kRounds));
        const int out = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        for (int line = 0; line < 3 && out >= 0; ++line) {
          const std::string text = "APPEND-" + std::to_string(line) + "\n";
          if (write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
            appended += text;
          }
          std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        if (out >= 0) close(out);
      });
      std::string message;
      try {
        ReplaceInFile(file, "été", c.replacement, options);
      } catch (const Failure& failure) {
        message = failure.what();
      }
      appender.join();
      close(watch);
      ASSERT_EQ(appended, "APPEND-0\nAPPEND-1\nAPPEND-2\n");
      const std::string now = ReadFile(file);
      std::vector<std::string> listing = Listing();
      const std::vector<std::string> copies = testing::TakeRecoveryCopies(listing, "f.txt");
      if (message.empty()) {
        EXPECT_TRUE(now == new_text + appended) << "a line was lost, or the content is wrong";
        EXPECT_EQ(copies, std::vector<std::string>{});
      } else {
        ASSERT_EQ(copies.size(), 1u) << message;
        EXPECT_EQ(message, "Impossible de remplacer le fichier \"" + file +
                               "\". Il a été modifié pendant le traitement. Le fichier \"" + file +
                               "\" est peut-être incomplet : son nouveau contenu complet est "
                               "conservé dans \"" +
                               PathOf(copies[0]) + "\"");
        for (const char* line : {"APPEND-0\n", "APPEND-1\n", "APPEND-2\n"}) {
          EXPECT_NE(now.find(line), std::string::npos) << line << " was lost";
        }
        EXPECT_TRUE(ReadFile(PathOf(copies[0])) == new_text);
        std::filesystem::remove(PathOf(copies[0]));
      }
      EXPECT_EQ(LeftBeside(Listing()), std::vector<std::string>{});
      std::filesystem::remove(PathOf("g.txt"));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace remplacer
