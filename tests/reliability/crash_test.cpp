// remplacer-cli is killed with SIGKILL at many moments of a rewrite: before each
// file-system call it makes, part-way through its writes, and from outside at
// moments spread over a run. Every time the file holds exactly the old or the
// new content, at most one temporary name is left, and the next run succeeds.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/reliability/leftovers.h"
#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class CrashTest : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // About 3 MiB: several reads and writes of the program's 1 MiB blocks.
    for (int i = 0; i < 60000; ++i) {
      old_ += "Le chat " + std::to_string(i) + " dort.\n";
      new_ += "Le chien " + std::to_string(i) + " dort.\r\n";
    }
    file_ = PathOf("f.txt");
    WriteFile(file_, old_);
  }

  // One killed run and its aftermath; returns the signal that ended the run.
  int CheckKilledRun(const testing::CliSettings& settings, const std::string& moment) {
    SCOPED_TRACE(moment);
    testing::CliRun run = testing::RunCli({"chat", "chien", file_}, settings);
    std::string content = ReadFile(file_);
    EXPECT_TRUE(content == old_ || content == new_)
        << "mixed content of " << content.size() << " bytes";
    std::vector<std::string> listing = Listing();
    std::vector<std::string> temporary = testing::TakeTemporaryNames(listing);
    EXPECT_EQ(listing, std::vector<std::string>{"f.txt"});
    EXPECT_LE(temporary.size(), 1u);
    // The next run does not trip over what was left.
    testing::CliRun again = testing::RunCli({"chat", "chien", file_});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(ReadFile(file_) == new_);
    for (const std::string& name : temporary) unlink(PathOf(name).c_str());
    WriteFile(file_, old_);
    return run.signal;
  }

  std::string old_, new_, file_;
};

TEST_F(CrashTest, KilledAnywhereLeavesTheOldOrTheNewFile) {
  // A first run, traced, says how many calls there are to die before.
  const std::string trace = folder_ + ".trace";
  testing::CliSettings traced;
  traced.preload_faults = true;
  traced.environment = {"REMPLACER_TRACE=" + trace};
  auto start = std::chrono::steady_clock::now();
  testing::CliRun run = testing::RunCli({"chat", "chien", file_}, traced);
  auto duration = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(ReadFile(file_) == new_);
  std::string calls = ReadFile(trace);
  unlink(trace.c_str());
  const long call_count = std::count(calls.begin(), calls.end(), '\n');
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
    EXPECT_EQ(CheckKilledRun(settings, "after " + std::to_string(bytes) + " bytes written"), SIGKILL);
  }
  // From outside, with no library in between, at moments spread over a run.
  const long run_us = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  for (int i = 0; i < 20; ++i, ++moments) {
    testing::CliSettings settings;
    settings.kill_after_us = run_us * i / 20;
    CheckKilledRun(settings, "killed after " + std::to_string(settings.kill_after_us) + " us");
  }
  EXPECT_GE(moments, 50);
}

}  // namespace
}  // namespace remplacer
