// remplacer-cli is killed with SIGKILL at many moments of a rewrite: before each
// file-system call it makes, part-way through its writes, and from outside at
// moments spread over a run. Every time the next run succeeds, and:
//  - by rename, the file holds exactly the old or the new content, and at most
//    one temporary name is left;
//  - in place (a file with a second name), the file holds the old or the new
//    content, or else a complete copy of the new content is left beside it;
//  - with --backup, over an older backup, the backup holds the older backup
//    or the file's old content, whole.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/leftovers.h"
#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class CrashTest : public testing::TempFolderTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool InPlace() const { return GetParam(); }

  void SetUp() override {
    TempFolderTest::SetUp();
    // About 3 MiB: several reads and writes of the program's 1 MiB blocks.
    for (int i = 0; i < 60000; ++i) {
      old_ += "Le chat " + std::to_string(i) + " dort.\n";
      new_ += "Le chien " + std::to_string(i) + " dort.\r\n";
    }
    file_ = PathOf("f.txt");
    WriteFile(file_, old_);
    if (InPlace()) {
      ASSERT_EQ(link(file_.c_str(), PathOf("g.txt").c_str()), 0);
    }
  }

  // One killed run and its aftermath; returns the signal that ended the run.
  int CheckKilledRun(const testing::CliSettings& settings, const std::string& moment) {
    SCOPED_TRACE(moment);
    if (backup_) WriteFile(PathOf("f.txt~"), kOlderBackup);
    testing::CliRun run = testing::RunCli(Arguments(), settings);
    std::string content = ReadFile(file_);
    std::vector<std::string> listing = Listing();
    if (backup_) {
      const std::string kept = ReadFile(PathOf("f.txt~"));
      EXPECT_TRUE(kept == kOlderBackup || kept == old_)
          << "a backup of " << kept.size() << " bytes";
      if (kept == old_) ++backups_made_;
      std::erase(listing, "f.txt~");
    }
    std::vector<std::string> temporary = testing::TakeTemporaryNames(listing);
    std::vector<std::string> copies = testing::TakeRecoveryCopies(listing, "f.txt");
    const std::vector<std::string> names =
        InPlace() ? std::vector<std::string>{"f.txt", "g.txt"} : std::vector<std::string>{"f.txt"};
    EXPECT_EQ(listing, names);
    EXPECT_LE(temporary.size(), 1u);
    if (content != old_ && content != new_) {
      ++mixed_moments_;
      EXPECT_TRUE(InPlace()) << "mixed content of " << content.size() << " bytes";
      EXPECT_EQ(copies.size(), 1u) << "a mixed file and no copy of the new content";
      for (const std::string& copy : copies) {
        EXPECT_TRUE(ReadFile(PathOf(copy)) == new_);
        WriteFile(file_, ReadFile(PathOf(copy)));  // recovered, as the user would
      }
    }
    EXPECT_LE(copies.size(), 1u);
    // The next run does not trip over what was left.
    testing::CliRun again = testing::RunCli(Arguments());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(ReadFile(file_) == new_);
    for (const std::string& name : temporary) unlink(PathOf(name).c_str());
    for (const std::string& name : copies) unlink(PathOf(name).c_str());
    WriteFile(file_, old_);
    return run.signal;
  }

  std::vector<std::string> Arguments() const {
    std::vector<std::string> arguments = {"chat", "chien", file_};
    if (backup_) arguments.insert(arguments.begin(), "--backup");
    return arguments;
  }

  // Runs killed at every moment there is, each checked.
  void KillEverywhere();

  const std::string kOlderBackup = "ancienne sauvegarde\n";
  std::string old_, new_, file_;
  bool backup_ = false;
  int mixed_moments_ = 0;
  int backups_made_ = 0;  // moments after which the backup held the old content
};

void CrashTest::KillEverywhere() {
  // A first run, traced, says how many calls there are to die before.
  const std::string trace = folder_ + ".trace";
  testing::CliSettings traced;
  traced.preload_faults = true;
  traced.environment = {"REMPLACER_TRACE=" + trace};
  auto start = std::chrono::steady_clock::now();
  if (backup_) WriteFile(PathOf("f.txt~"), kOlderBackup);
  testing::CliRun run = testing::RunCli(Arguments(), traced);
  auto duration = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(ReadFile(file_) == new_);
  std::string calls = ReadFile(trace);
  unlink(trace.c_str());
  // A line per call, and one more for each anonymous file made and each name
  // a file is made or linked under.
  long call_count = std::count(calls.begin(), calls.end(), '\n');
  for (size_t at = 0; (at = calls.find("tmpfile\n", at)) != std::string::npos; ++at) --call_count;
  for (size_t at = 0; (at = calls.find("\nname ", at)) != std::string::npos; ++at) --call_count;
  ASSERT_GT(call_count, 15) << calls;
  WriteFile(file_, old_);

  int moments = 0;
  for (long k = 1; k <= call_count; ++k, ++moments) {
    testing::CliSettings settings;
    settings.preload_faults = true;
    settings.environment = {"REMPLACER_KILL_AT=" + std::to_string(k)};
    EXPECT_EQ(CheckKilledRun(settings, "before call " + std::to_string(k)), SIGKILL);
  }
  // In the middle of writing the new content, at 40 places across it.
  for (int i = 1; i <= 40; ++i, ++moments) {
    size_t bytes = new_.size() * i / 41;
    testing::CliSettings settings;
    settings.preload_faults = true;
    settings.environment = {"REMPLACER_KILL_AFTER_BYTES=" + std::to_string(bytes)};
    EXPECT_EQ(CheckKilledRun(settings, "after " + std::to_string(bytes) + " bytes written"),
              SIGKILL);
  }
  // From outside, with no library in between, at moments spread over a run.
  const long run_us = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  for (int i = 0; i < 20; ++i, ++moments) {
    testing::CliSettings settings;
    settings.kill_after_us = run_us * i / 20;
    CheckKilledRun(settings, "killed after " + std::to_string(settings.kill_after_us) + " us");
  }
  EXPECT_GE(moments, 50);
  // In place, some moments fall inside the copy: the copy beside the file was used.
  if (InPlace()) {
    EXPECT_GT(mixed_moments_, 0);
  }
}

TEST_P(CrashTest, KilledAnywhereLeavesTheOldOrTheNewFile) { KillEverywhere(); }

TEST_P(CrashTest, KilledAnywhereWithABackupLeavesItOld) {
  backup_ = true;
  KillEverywhere();
  EXPECT_GT(backups_made_, 0) << "no run got as far as the backup";
}

INSTANTIATE_TEST_SUITE_P(ByRenameAndInPlace, CrashTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "InPlace" : "ByRename"; });

}  // namespace
}  // namespace remplacer
