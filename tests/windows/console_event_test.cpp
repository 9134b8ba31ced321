// Console events during a rewrite on Windows: Ctrl+C, Ctrl+Break, the console
// closing, logoff and shutdown never leave a file half-done. remplacer-cli
// abandons the file in progress or finishes it, says which, and exits with 128
// plus the event's signal number. For the last three Windows ends the process
// as soon as the handler returns, so the handler must hold out until the
// program's own exit. (Unix's signals: reliability/stop_signal_test.cpp.)
#include <windows.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "tests/run_cli.h"
#include "tests/test_support.h"
#include "wide_text/wide_text.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class ConsoleEventTest : public testing::TempFolderTest {
 protected:
  void Prepare(size_t lines, bool in_place) {
    old_.clear();
    for (size_t i = 0; i < lines; ++i) old_ += "Le chat " + std::to_string(i) + " dort.\n";
    file_ = PathOf("f.txt");
    WriteFile(file_, old_);
    names_ = {"f.txt"};
    if (in_place) {  // another name forces the copy over the file
      ASSERT_TRUE(
          CreateHardLinkW(Utf8ToWide(PathOf("g.txt")).c_str(), Utf8ToWide(file_).c_str(), nullptr));
      names_.push_back("g.txt");
    }
  }

  // The staging file, beside the file, is made once the program has set its
  // handlers and is rewriting: an event sent from then on meets the rewrite or
  // its end.
  bool Rewriting() const { return Listing() != names_; }

  // The run's outcome agrees with the file, and nothing is left beside it.
  void CheckStoppedRun(const testing::CliRun& run, const char* signal_name, int signal) {
    const std::string content = ReadFile(file_);
    ASSERT_TRUE(content == old_ || content == new_)
        << "mixed content of " << content.size() << " bytes";
    EXPECT_EQ(Listing(), names_) << "nothing may be left beside the file";
    if (run.status == 0) {
      EXPECT_TRUE(content == new_) << "finished before the event";
      // Its LF breaks became CR LF, which a run without -v tells once.
      EXPECT_EQ(run.err,
                "remplacer-cli: les sauts de ligne LF ou CR de 1 fichier(s) sont devenus CR LF ; "
                "l'option -k les garde tels quels\n");
      return;
    }
    EXPECT_EQ(run.status, 128 + signal) << run.err;
    const std::string fate = content == old_ ? "est resté inchangé" : "a été entièrement traité";
    EXPECT_EQ(run.err, "remplacer-cli: interrompu (" + std::string(signal_name) +
                           ") : le fichier \"" + file_ + "\" " + fate + "\n");
  }

  std::string old_, new_, file_;
  std::vector<std::string> names_;
};

// At moments spread over whole runs, by rename and in place.
TEST_F(ConsoleEventTest, DuringARewriteTheFileIsOldOrNewAsTheMessageSays) {
  struct Event {
    DWORD code;
    const char* signal_name;
    int signal;
    bool ends_the_process;  // once the handler returns
  };
  const Event events[] = {
      {CTRL_C_EVENT, "SIGINT", SIGINT, false},
      {CTRL_BREAK_EVENT, "SIGBREAK", SIGBREAK, false},
      {CTRL_CLOSE_EVENT, "SIGTERM", SIGTERM, true},
      {CTRL_LOGOFF_EVENT, "SIGTERM", SIGTERM, true},
      {CTRL_SHUTDOWN_EVENT, "SIGTERM", SIGTERM, true},
  };
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "by rename");
    Prepare(600000, in_place);  // about 15 MB: the rewrite takes a while
    // Whole, the new content is what a run left alone leaves: the replacement
    // itself is checked elsewhere.
    const auto start = std::chrono::steady_clock::now();
    testing::CliRun whole = testing::RunCli({"chat", "chien", file_});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto run_us = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
    new_ = ReadFile(file_);
    ASSERT_NE(new_, old_);
    WriteFile(file_, old_);
    int stopped = 0;
    for (const Event& event : events) {
      for (int moment = 0; moment < 3; ++moment) {
        testing::CliSettings settings;
        settings.console_event = static_cast<int>(event.code);
        settings.event_from = [this] { return Rewriting(); };
        settings.kill_after_us = run_us * moment / 3;
        SCOPED_TRACE("event " + std::to_string(event.code) + ", " +
                     std::to_string(settings.kill_after_us) + " us into the rewrite");
        testing::CliRun run = testing::RunCli({"chat", "chien", file_}, settings);
        CheckStoppedRun(run, event.signal_name, event.signal);
        if (run.status == 128 + event.signal) ++stopped;
        if (event.ends_the_process && run.event_delivered) {
          EXPECT_EQ(run.event_thread_status, static_cast<unsigned long>(run.status))
              << "the handler returned before the program's own exit";
        }
        WriteFile(file_, old_);
      }
    }
    // An event sent as the staging file appears meets the rewrite.
    EXPECT_GT(stopped, 0) << "no event met a rewrite";
    for (const std::string& name : names_) DeleteFileW(Utf8ToWide(PathOf(name)).c_str());
  }
}

// A Ctrl+C before most of many files were begun counts them, under the
// signal's name, and leaves them as they were; a file is new only where it
// was rewritten before the event.
TEST_F(ConsoleEventTest, FilesNotBegunAreCountedUnderTheEvent) {
  const int kFiles = 3000;
  const std::string old_text = "Le chat dort.\n", new_text = "Le chien dort.\r\n";
  for (int i = 0; i < kFiles; ++i) WriteFile(PathOf(std::to_string(i) + ".txt"), old_text);
  testing::CliSettings settings;
  settings.console_event = CTRL_C_EVENT;
  // The first staging file: the program has set its handlers and is rewriting.
  settings.event_from = [this] { return Listing().size() > static_cast<size_t>(kFiles); };
  settings.kill_after_us = 0;
  testing::CliRun run = testing::RunCli({"-r", "chat", "chien", folder_}, settings);
  EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
  std::smatch last;
  ASSERT_TRUE(
      std::regex_search(run.err, last,
                        std::regex("remplacer-cli: interrompu \\(SIGINT\\) : ([0-9]+) "
                                   "fichier\\(s\\) non commencé\\(s\\), inchangé\\(s\\)\n$")))
      << run.err;
  const int not_begun = std::stoi(last[1]);
  EXPECT_GE(not_begun, 2) << run.err;
  int unchanged = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string content = ReadFile(PathOf(std::to_string(i) + ".txt"));
    ASSERT_TRUE(content == old_text || content == new_text) << i << ": " << content;
    if (content == old_text) ++unchanged;
  }
  EXPECT_GE(unchanged, not_begun);
  EXPECT_EQ(Listing().size(), static_cast<size_t>(kFiles)) << "nothing may be left beside them";
}

}  // namespace
}  // namespace remplacer
