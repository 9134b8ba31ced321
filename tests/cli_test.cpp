#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

using testing::CliRun;

// Runs remplacer-cli with `arguments` in the locale `locale`.
CliRun RunCli(const std::vector<std::string>& arguments, const char* locale = "C.UTF-8") {
  testing::CliSettings settings;
  settings.locale = locale;
  return testing::RunCli(arguments, settings);
}

class CliTest : public testing::TempFolderTest {};

TEST_F(CliTest, RewritesEveryFileAndGoesOnAfterAFailure) {
  WriteFile(PathOf("a.txt"), "Été\n");
  WriteFile(PathOf("b.txt"), "ÉTÉ été\n");
  CliRun run = RunCli({"-v", "--code-page", "UTF-8", "été", "hiver", PathOf("a.txt"),
                       PathOf("absent"), PathOf("b.txt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, PathOf("a.txt") + " : 1 remplacement(s)\n" + PathOf("b.txt") +
                         " : 2 remplacement(s)\n"
                         "Total : 3 remplacement(s), 2 fichier(s) réécrit(s), 0 inchangé(s), "
                         "0 ignoré(s), 1 en échec\n");
  EXPECT_EQ(run.err, "remplacer-cli: Impossible d'ouvrir le fichier \"" + PathOf("absent") +
                         "\". " + testing::MissingFileText() + "\n");
  EXPECT_EQ(ReadFile(PathOf("a.txt")), "hiver\r\n");
  EXPECT_EQ(ReadFile(PathOf("b.txt")), "hiver hiver\r\n");
}

TEST_F(CliTest, DryRunCountsWithoutWriting) {
  WriteFile(PathOf("a.txt"), "aAa\n");
  CliRun run = RunCli({"--dry-run", "a", "b", PathOf("a.txt")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, PathOf("a.txt") + " : 3 remplacement(s)\n");
  EXPECT_EQ(ReadFile(PathOf("a.txt")), "aAa\n");
}

TEST_F(CliTest, TakesTextsInTheLocaleAndConvertsThemToTheCodePage) {
  WriteFile(PathOf("a.txt"), "\xC9T\xC9\n");  // ÉTÉ in Windows-1252
  CliRun run = RunCli({"--code-page", "windows-1252", "été", "hiver", PathOf("a.txt")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(PathOf("a.txt")), "hiver\r\n");
  // Under the C locale the bytes are Windows-1252 already.
  WriteFile(PathOf("a.txt"), "\xC9T\xC9\n");
  run = RunCli({"\xE9t\xE9", "\xE0", PathOf("a.txt")}, "C");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(PathOf("a.txt")), "\xE0\r\n");
}

TEST_F(CliTest, UsageErrorsWriteNothing) {
  WriteFile(PathOf("a.txt"), "a\n");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a", "b"},
      {"--inconnue", "a", "b", PathOf("a.txt")},
      {"--code-page", "pas-un-jeu", "a", "b", PathOf("a.txt")},
      {"--code-page=windows-1252", "日", "b", PathOf("a.txt")},
      {"a", "b", PathOf("a.txt"), "--code-page"},
      {"--ver", "a", "b", PathOf("a.txt")},  // --verbose or --version
      {"-x", "a", "b", PathOf("a.txt")},
      {"--files0-from=-", "a", "b", PathOf("a.txt")},
  };
  for (const auto& arguments : cases) {
    CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(arguments);
    EXPECT_EQ(run.err.rfind("remplacer-cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadFile(PathOf("a.txt")), "a\n");
}

// Options are read as GNU programs read them: bundled, abbreviated, with their
// value after "=" or in the next argument, and among the operands.
TEST_F(CliTest, ReadsOptionsTheGnuWay) {
  struct Case {
    std::vector<std::string> options;
    std::string out;
    std::string content;
  };
  const std::string file = PathOf("a.txt");
  const std::string counted = file + " : 1 remplacement(s)\n";
  const std::string total_read =
      "Total : 1 remplacement(s), 1 fichier(s) lu(s), 0 ignoré(s), 0 en échec\n";
  const std::string total_written =
      "Total : 1 remplacement(s), 1 fichier(s) réécrit(s), 0 inchangé(s), 0 ignoré(s), 0 en "
      "échec\n";
  const std::string page = "--code-page=windows-1252";
  const Case cases[] = {
      {{page, "-nv"}, counted + total_read, "\xC9t\xE9\n"},
      {{"-vn", page}, counted + total_read, "\xC9t\xE9\n"},
      {{"--dry", "--verb", page}, counted + total_read, "\xC9t\xE9\n"},
      {{"--code-page", "windows-1252", "-kv"}, counted + total_written, "hiver\n"},
      {{"--code", "windows-1252", "--keep"}, "", "hiver\n"},
      {{"--code=windows-1252"}, "", "hiver\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile(file, "\xC9t\xE9\n");  // Été in Windows-1252
    // Options after the operands are options still.
    std::vector<std::string> arguments = {"été", "hiver", file};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.options);
    EXPECT_EQ(ReadFile(file), c.content) << ::testing::PrintToString(c.options);
  }
}

TEST_F(CliTest, DoubleDashEndsTheOptions) {
  WriteFile(PathOf("-v"), "x-n\n");
  CliRun run = RunCli({"--", "-N", "-v", PathOf("-v")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(PathOf("-v")), "x-v\r\n");
}

TEST_F(CliTest, HelpAndVersion) {
  CliRun help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage : remplacer-cli", 0), 0u);
  CliRun version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("remplacer-cli ", 0), 0u);
}

}  // namespace
}  // namespace remplacer
