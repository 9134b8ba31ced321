#include "app/command/replace_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "replace/encoding/code_page.h"
#include "replace/messages/failure.h"
#include "tests/test_support.h"

namespace remplacer::window {
namespace {

using remplacer::testing::ReadFile;
using remplacer::testing::WriteFile;

// A toolkit that answers the file dialog with `chosen`, runs the work at once on
// the caller's thread, and notes what the command showed and told it.
class RecordingToolkit : public CommandToolkit, private WorkMonitor {
 public:
  // Left empty, it stands for a dialog closed without a choice.
  std::optional<std::string> chosen;
  int cancel_after_reports = -1;  // asks to stop once this many progress reports came
  // The path is still returned after the ending is marked, so the command has to notice the ending
  // by itself.
  bool end_while_asking = false;
  bool end_while_working = false;

  // Both kinds of text share one list, told apart by a prefix, so one comparison checks kind,
  // order and number.
  std::vector<std::string> shown;
  int progress_reports = 0;
  int works = 0;
  bool committed = false;

  std::optional<std::string> AskForFile() override {
    if (end_while_asking) MarkEnding();
    return chosen;
  }
  void RunLongWork(const std::function<void(WorkMonitor&)>& work) override {
    ++works;
    if (end_while_working) MarkEnding();
    work(*this);
  }
  void ShowMessage(const std::string& text) override { shown.push_back("message: " + text); }
  void ShowFailure(const std::string& text) override { shown.push_back("failure: " + text); }

 private:
  void Progress(uint64_t, uint64_t) override { ++progress_reports; }
  bool Cancelled() override {
    // With 1 the answer turns true once the first report has come; with -1 the first condition
    // fails and the work is never cancelled.
    return cancel_after_reports >= 0 && progress_reports >= cancel_after_reports;
  }
  void Committing() override { committed = true; }
};

class ReplaceCommandTest : public remplacer::testing::TempFolderTest {};

TEST_F(ReplaceCommandTest, RewritesTheChosenFileAndConfirms) {
  WriteFile(PathOf("a.txt"), "extern int a;\nEXTERN\n");
  RecordingToolkit toolkit;
  toolkit.chosen = PathOf("a.txt");
  RunReplaceCommand(toolkit, u"EXTERN", u"EXTERNE");
  // Both line feeds come back as CR LF, since the command does not keep the file's own breaks.
  EXPECT_EQ(ReadFile(PathOf("a.txt")), "EXTERNE int a;\r\nEXTERNE\r\n");
  EXPECT_TRUE(toolkit.committed);
  EXPECT_EQ(toolkit.shown, std::vector<std::string>{"message: Traitement terminé"});
}

TEST_F(ReplaceCommandTest, CancellingTheDialogDoesNothing) {
  RecordingToolkit toolkit;
  RunReplaceCommand(toolkit, u"EXTERN", u"EXTERNE");
  EXPECT_EQ(toolkit.works, 0);
  EXPECT_TRUE(toolkit.shown.empty());
}

TEST_F(ReplaceCommandTest, EndingWhileTheDialogIsOpenStartsNoWork) {
  WriteFile(PathOf("a.txt"), "EXTERN\n");
  RecordingToolkit toolkit;
  toolkit.chosen = PathOf("a.txt");
  toolkit.end_while_asking = true;
  RunReplaceCommand(toolkit, u"EXTERN", u"EXTERNE");
  EXPECT_EQ(toolkit.works, 0);
  EXPECT_TRUE(toolkit.shown.empty());
  EXPECT_EQ(ReadFile(PathOf("a.txt")), "EXTERN\n");
}

TEST_F(ReplaceCommandTest, FailuresAreShownWithTheirFullStop) {
  RecordingToolkit toolkit;
  toolkit.chosen = PathOf("absent.txt");
  RunReplaceCommand(toolkit, u"EXTERN", u"EXTERNE");
  EXPECT_EQ(toolkit.shown,
            std::vector<std::string>{
                "failure: " + std::string(OpenFailure(PathOf("absent.txt"), ENOENT).what()) + "."});
}

// A name that would put "Traitement terminé" on a line of its own in the box
// and turn the rest around shows escaped there.
TEST_F(ReplaceCommandTest, AFailureBoxShowsLineSeparatorsAndDirectionControlsEscaped) {
  RecordingToolkit toolkit;
  toolkit.chosen = PathOf("a\u2028Traitement terminé\u2029\u202etxt.exe");
  RunReplaceCommand(toolkit, u"EXTERN", u"EXTERNE");
  ASSERT_EQ(toolkit.shown.size(), 1u);
  const std::string& shown = toolkit.shown[0];
  for (const char* steering : {"\u2028", "\u2029", "\u202e"}) {
    EXPECT_EQ(shown.find(steering), std::string::npos) << shown;
  }
  EXPECT_NE(shown.find("a\\342\\200\\250Traitement terminé\\342\\200\\251\\342\\200\\256txt.exe'"),
            std::string::npos)
      << shown;
}

TEST_F(ReplaceCommandTest, TextOutsideTheCodePageIsAFailureBeforeTheFileIsTouched) {
  if (CodePage::System().kind() == CodePage::Kind::kUtf8) {
    GTEST_SKIP() << "the locale's character set (UTF-8) has every character";
  }
  WriteFile(PathOf("a.txt"), "EXTERN\n");
  RecordingToolkit toolkit;
  toolkit.chosen = PathOf("a.txt");
  RunReplaceCommand(toolkit, u"EXTERN", u"EXTERNЖ");
  EXPECT_EQ(toolkit.works, 0);
  // Both windows name the character, as the command line does.
  EXPECT_EQ(toolkit.shown,
            std::vector<std::string>{"failure: Le texte contient « Ж », un caractère "
                                     "absent du jeu de caractères " +
                                     CodePage::System().name() + "."});
  EXPECT_EQ(ReadFile(PathOf("a.txt")), "EXTERN\n");
}

TEST_F(ReplaceCommandTest, ACancelSaysTheFileIsUnchangedAndAnEndingProgramShowsNothing) {
  std::string content;
  while (content.size() < 3 * 1024 * 1024) content += "extern EXTERN\n";
  struct Case {
    int cancel_after_reports;
    bool end_while_working;
    bool rewritten;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      // cancelled: the file stays as it was, and the user is told so
      {1, false, false, {"message: Traitement annulé : le fichier n'a pas été modifié."}},
      {1, true, false, {}},  // the program ends: the command is cancelled
      {-1, true, true, {}},  // the program ends as the file is committed: it is finished
  };
  for (const Case& c : cases) {
    WriteFile(PathOf("long.txt"), content);
    RecordingToolkit toolkit;
    toolkit.chosen = PathOf("long.txt");
    toolkit.cancel_after_reports = c.cancel_after_reports;
    toolkit.end_while_working = c.end_while_working;
    RunReplaceCommand(toolkit, u"EXTERN", u"EXTERNE");
    EXPECT_EQ(toolkit.shown, c.shown);
    EXPECT_EQ(toolkit.committed, c.rewritten);
    EXPECT_EQ(ReadFile(PathOf("long.txt")) != content, c.rewritten);
    EXPECT_EQ(Listing(), std::vector<std::string>{"long.txt"});
  }
}

}  // namespace
}  // namespace remplacer::window
