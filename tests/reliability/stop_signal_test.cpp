// SIGINT, SIGTERM and SIGHUP during a rewrite: the file is never left a mix of
// old and new. remplacer-cli abandons a rewrite that has not begun to put the new
// content in place and finishes one that has, says which, and exits with 128 plus
// the signal's number.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>

#include "tests/leftovers.h"
#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class StopSignalTest : public testing::TempFolderTest {
 protected:
  void Prepare(size_t lines, bool in_place) {
    old_.clear();
    new_.clear();
    for (size_t i = 0; i < lines; ++i) {
      old_ += "Le chat " + std::to_string(i) + " dort.\n";
      new_ += "Le chien " + std::to_string(i) + " dort.\r\n";
    }
    file_ = PathOf("f.txt");
    WriteFile(file_, old_);
    names_ = {"f.txt"};
    if (in_place) {
      ASSERT_EQ(link(file_.c_str(), PathOf("g.txt").c_str()), 0);
      names_.push_back("g.txt");
    }
  }

  // The run's outcome agrees with the file, and nothing is left beside it.
  void CheckStoppedRun(const testing::CliRun& run, int signal) {
    const std::string content = ReadFile(file_);
    ASSERT_TRUE(content == old_ || content == new_)
        << "mixed content of " << content.size() << " bytes";
    std::vector<std::string> listing = Listing();
    EXPECT_EQ(listing, names_) << "nothing may be left beside the file";
    if (run.signal == signal) {
      EXPECT_TRUE(content == old_) << "ended by the signal before it could be caught";
      return;
    }
    if (run.status == 0) {
      EXPECT_TRUE(content == new_) << "finished before the signal";
      return;
    }
    EXPECT_EQ(run.status, 128 + signal) << run.err;
    const std::string fate = content == old_ ? "est resté inchangé" : "a été entièrement traité";
    EXPECT_EQ(run.err, "remplacer-cli: interrompu (" +
                           std::string(sigabbrev_np(signal)).insert(0, "SIG") +
                           ") : le fichier \"" + file_ + "\" " + fate + "\n");
  }

  std::string old_, new_, file_;
  std::vector<std::string> names_;
};

// The signal arrives just before a chosen call, so each stage is hit for sure.
TEST_F(StopSignalTest, AtEachStageTheFileIsOldOrNewAsTheMessageSays) {
  struct Case {
    const char* stage;
    bool in_place;
    const char* call;  // the signal comes just before its `nth` use
    int signal;
    bool finished;
    int nth = 1;
  };
  const Case cases[] = {
      {"reading", false, "pread", SIGINT, false},
      {"writing the staged content", false, "write", SIGTERM, false},
      {"the rename", false, "renameat", SIGHUP, true},
      {"reading, in place", true, "pread", SIGTERM, false},
      {"the copy over the file", true, "pwrite", SIGINT, true},
      // Its flushes: the staged content's, its folder's once the copy is named, its own.
      {"flushing the overwritten file", true, "fsync", SIGHUP, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    Prepare(60000, c.in_place);
    testing::CliSettings settings;
    settings.preload_faults = true;
    settings.environment = {"REMPLACER_FAULTS=" + std::string(c.call) + ":" +
                            std::to_string(c.nth) + ":sig" + std::to_string(c.signal)};
    testing::CliRun run = testing::RunCli({"-v", "chat", "chien", file_}, settings);
    EXPECT_EQ(run.status, 128 + c.signal) << run.err;
    EXPECT_TRUE(ReadFile(file_) == (c.finished ? new_ : old_));
    // Only the replacements written count: an abandoned file has none.
    EXPECT_EQ(run.out, c.finished ? file_ +
                                        " : 60000 remplacement(s), réécrit\nTotal : 60000 "
                                        "remplacement(s), 1 fichier(s) réécrit(s), 0 inchangé(s), "
                                        "0 ignoré(s), 0 en échec\n"
                                  : "Total : 0 remplacement(s), 0 fichier(s) réécrit(s), 0 "
                                    "inchangé(s), 0 ignoré(s), 0 en échec\n");
    CheckStoppedRun(run, c.signal);
    for (const std::string& name : names_) unlink(PathOf(name).c_str());
  }
}

// From outside, at moments spread over whole runs of both kinds.
TEST_F(StopSignalTest, FromOutsideAtAnyMomentTheFileIsOldOrNew) {
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "by rename");
    Prepare(600000, in_place);  // about 15 MB: the copy in place takes a while
    auto start = std::chrono::steady_clock::now();
    testing::CliRun timed = testing::RunCli({"chat", "chat", file_});
    ASSERT_EQ(timed.status, 0) << timed.err;
    const long run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    WriteFile(file_, old_);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 12; ++i) {
      testing::CliSettings settings;
      settings.kill_after_us = run_us * i / 12;
      settings.kill_signal = signals[i % 3];
      SCOPED_TRACE("after " + std::to_string(settings.kill_after_us) + " us");
      testing::CliRun run = testing::RunCli({"chat", "chien", file_}, settings);
      CheckStoppedRun(run, settings.kill_signal);
      WriteFile(file_, old_);
    }
    for (const std::string& name : names_) unlink(PathOf(name).c_str());
  }
}

// A stop before most of many files were begun counts them, under the signal's
// name, and leaves them as they were.
TEST_F(StopSignalTest, FilesNotBegunAreCountedUnderTheSignal) {
  const int kFiles = 50;
  for (int i = 0; i < kFiles; ++i) WriteFile(PathOf(std::to_string(i) + ".txt"), "Le chat dort.\n");
  testing::CliSettings settings;
  settings.preload_faults = true;
  settings.environment = {"REMPLACER_FAULTS=pread:1:sig" + std::to_string(SIGTERM)};
  testing::CliRun run = testing::RunCli({"-r", "chat", "chien", folder_}, settings);
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
  // The last line counts what the stop left.
  std::smatch last;
  ASSERT_TRUE(
      std::regex_search(run.err, last,
                        std::regex("remplacer-cli: interrompu \\(SIGTERM\\) : ([0-9]+) "
                                   "fichier\\(s\\) non commencé\\(s\\), inchangé\\(s\\)\n$")))
      << run.err;
  EXPECT_GE(std::stoi(last[1]), 2) << run.err;
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(ReadFile(PathOf(std::to_string(i) + ".txt")), "Le chat dort.\n") << i;
  }
}

}  // namespace
}  // namespace remplacer
