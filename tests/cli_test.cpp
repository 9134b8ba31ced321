#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "replace/base/system_file.h"
#include "replace/encoding/code_page.h"
#include "replace/file/file_rewrite.h"
#include "replace/file/name_resolution.h"
#include "replace/messages/shown_name.h"
#include "replace/messages/system_error_text.h"
#include "tests/leftovers.h"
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
  EXPECT_EQ(run.out, PathOf("a.txt") + " : 1 remplacement(s), réécrit\n" + PathOf("b.txt") +
                         " : 2 remplacement(s), réécrit\n"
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
}

// The C and POSIX locales are Unix's; Windows takes its arguments as UTF-16.
#ifndef _WIN32
// They name no character set: FIND and REPLACEMENT are taken as bytes of the
// files' code page, as sed and grep take them there, and refused only where
// they are not text in it.
TEST_F(CliTest, UnderTheCLocaleTakesTextsAsBytesOfTheCodePage) {
  struct Case {
    const char* locale;
    std::vector<std::string> arguments;  // before the file
    std::string before, after;
    int status;
  };
  const Case cases[] = {
      // The files' page stays Windows-1252 there: "été" and "Été".
      {"C", {"\xE9t\xE9", "x"}, "\xC9t\xE9 \xE9t\xE9\n", "x x\r\n", 0},
      // "ÿ" finds "Ÿ", its upper case, which is 9f there.
      {"C", {"-k", "\xFF", "y"}, "\x9F \xFF\n", "y y\n", 0},
      // UTF-8 bytes in a UTF-8 file pass as they are.
      {"POSIX", {"-k", "--code-page=UTF-8", "summer", "été"}, "Summer\n", "été\n", 0},
      {"POSIX", {"--code-page=UTF-8", "summer", "\xE9t\xE9"}, "summer\n", "summer\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments) + " under " + c.locale);
    WriteFile(PathOf("a.txt"), c.before);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(PathOf("a.txt"));
    CliRun run = RunCli(arguments, c.locale);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(ReadFile(PathOf("a.txt")), c.after);
    if (c.status == 2) {
      EXPECT_EQ(run.err,
                "remplacer-cli: « $'\\351t\\351' » n'est pas du texte valide en UTF-8, le jeu "
                "de caractères des fichiers sous la locale « C » (LC_ALL, LC_CTYPE, "
                "LANG)\nEssayez « remplacer-cli --help ».\n");
    }
  }
}
#endif

// Each -v line says what became of its file, and the total adds up the lines;
// a dry run says the same in the conditional, first, and changes nothing.
TEST_F(CliTest, VerboseLinesSayWhatBecameOfEachFile) {
  std::filesystem::create_directory(PathOf("tree"));
  WriteFile(PathOf("tree/a.txt"), "chat\n");
  WriteFile(PathOf("tree/b.txt"), "chien\r\n");
  WriteFile(PathOf("tree/c.txt"), "rien\n");
  WriteFile(PathOf("tree/d.bin"), std::string("chat\0", 5));
  WriteFile(PathOf("tree/e.txt"), "chat\r\n");  // found, and put back the same
  const std::string skipped =
      PathOf("tree/d.bin") +
      " : ignoré : il contient un octet nul, ce n'est pas un fichier texte\n";
  CliRun run = RunCli({"-rnv", "chat", "chat", PathOf("tree")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            PathOf("tree/a.txt") + " : 1 remplacement(s), serait réécrit\n" + PathOf("tree/b.txt") +
                " : 0 remplacement(s), resterait inchangé : le nouveau contenu serait l'ancien, le "
                "fichier ne serait pas réécrit\n" +
                PathOf("tree/c.txt") +
                " : 0 remplacement(s), serait réécrit : ses sauts de ligne deviendraient CR LF\n" +
                skipped + PathOf("tree/e.txt") +
                " : 1 remplacement(s), resterait inchangé : le nouveau contenu serait l'ancien, le "
                "fichier ne serait pas réécrit\n"
                "Total : 2 remplacement(s), 2 fichier(s) seraient réécrit(s), 2 resteraient "
                "inchangé(s), 1 ignoré(s), 0 en échec\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(PathOf("tree/c.txt")), "rien\n");
  run = RunCli({"-rv", "chat", "chat", PathOf("tree")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            PathOf("tree/a.txt") + " : 1 remplacement(s), réécrit\n" + PathOf("tree/b.txt") +
                " : 0 remplacement(s), inchangé : le nouveau contenu serait l'ancien, le fichier "
                "n'est pas réécrit\n" +
                PathOf("tree/c.txt") +
                " : 0 remplacement(s), réécrit : ses sauts de ligne deviennent CR LF\n" + skipped +
                PathOf("tree/e.txt") +
                " : 1 remplacement(s), inchangé : le nouveau contenu serait l'ancien, le fichier "
                "n'est pas réécrit\n"
                "Total : 2 remplacement(s), 2 fichier(s) réécrit(s), 2 inchangé(s), 1 ignoré(s), "
                "0 en échec\n");
  EXPECT_EQ(run.err, "");
}

// Without -v, a run that made LF or lone CR breaks CR LF says so once, with
// how many files, since no other tool does it; -k keeps them and has nothing
// to say.
TEST_F(CliTest, SaysOnceHowManyFilesHadTheirBreaksMadeCrLf) {
  const std::string told =
      "remplacer-cli: les sauts de ligne LF ou CR de 3 fichier(s) sont devenus CR LF ; l'option "
      "-k les garde tels quels\n";
  struct Case {
    std::vector<std::string> options;
    std::string err;
  };
  const Case cases[] = {{{}, told}, {{"-k"}, ""}, {{"-n"}, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::filesystem::remove_all(PathOf("tree"));
    std::filesystem::create_directory(PathOf("tree"));
    WriteFile(PathOf("tree/lf.txt"), "chat\nrien\n");
    WriteFile(PathOf("tree/cr.txt"), "rien\rrien");
    WriteFile(PathOf("tree/last.txt"), "rien\r\nchat");  // a last line given a break
    WriteFile(PathOf("tree/crlf.txt"), "chat\r\n");      // rewritten, its breaks kept
    WriteFile(PathOf("tree/same.txt"), "rien\r\n");      // not rewritten
    std::vector<std::string> arguments = c.options;
    for (const char* each : {"-r", "chat", "chien"}) arguments.push_back(each);
    arguments.push_back(PathOf("tree"));
    CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.err);
  }
}

// A copy that a run ended by a crash left beside its file is removed by the
// next run that rewrites a file in that folder, and -v names it. A copy that a
// rewrite in progress holds stays, and so do names that only look like one,
// the copy an overwrite in place keeps for the user, and (on Unix) a link.
TEST_F(CliTest, ARunRemovesTheCopiesThatCrashedRunsLeft) {
  WriteFile(PathOf("a.txt"), "chat\n");
  WriteFile(PathOf("held.txt"), "chat\n");
  const std::string crashed = ".remplacer-0123456789abcdef.tmp";
  WriteFile(PathOf(crashed), "chien\r\n");
  std::vector<std::string> kept = {
      ".remplacer-0123456789abcdeg.tmp", ".remplacer-0123456789abcde.tmp",
      ".remplacer-0123456789abcdef.tmp.txt", "x.remplacer-0123456789abcdef.tmp",
      "a.txt.remplacer-nouveau-0123abcd"};
  for (const std::string& name : kept) WriteFile(PathOf(name), "à garder\n");
#ifndef _WIN32
  const std::string upper_case = ".remplacer-0123456789ABCDEF.tmp";  // another name here
  WriteFile(PathOf(upper_case), "à garder\n");
  kept.push_back(upper_case);
  const std::string link = ".remplacer-1111111111111111.tmp";
  std::filesystem::create_symlink("a.txt", PathOf(link));
  kept.push_back(link);
#endif
  // A rewrite in progress, its copy named from the start, as a run of many files names it.
  const std::vector<std::string> before = Listing();
  std::shared_ptr<const FileLocation> location;
  ASSERT_EQ(ResolveName(PathOf("held.txt"), location), 0);
  FileStatus status;
  ASSERT_EQ(StatusAt(*location, status), 0);
  auto held =
      std::make_unique<FileRewrite>(location, &status, PathOf("held.txt"), StagingName::kAtOnce);
  held->Write("chien\r\n", 7);
  held->Stage();
  std::vector<std::string> held_copy = Listing();
  std::erase_if(held_copy, [&](const std::string& name) {
    return std::find(before.begin(), before.end(), name) != before.end();
  });
  ASSERT_EQ(held_copy.size(), 1u);
  std::vector<std::string> named = held_copy;
  ASSERT_EQ(testing::TakeTemporaryNames(named).size(), 1u) << "its copy has no temporary name";
  kept.push_back(held_copy[0]);

  for (int run_number = 0; run_number < 2; ++run_number) {
    SCOPED_TRACE("run " + std::to_string(run_number + 1));
    WriteFile(PathOf("a.txt"), "chat\n");
    CliRun run = RunCli({"-v", "chat", "chien", PathOf("a.txt")});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string removed =
        ShownName(PathOf(crashed)) + " : copie laissée par une exécution interrompue, supprimée\n";
    EXPECT_EQ(run.out, (run_number == 0 ? removed : "") + PathOf("a.txt") +
                           " : 1 remplacement(s), réécrit\n"
                           "Total : 1 remplacement(s), 1 fichier(s) réécrit(s), 0 inchangé(s), "
                           "0 ignoré(s), 0 en échec\n");
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"a.txt", "held.txt"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(), expected);
  }
  held.reset();
  EXPECT_EQ(ReadFile(PathOf("held.txt")), "chat\n");
}

// The walk's filters: each set of options against one tree, by the files it
// rewrites; those left out are not named under -v at all, as the rest of
// the tree stays as it was. Names given on the command line are taken as given.
TEST_F(CliTest, WalkFiltersChooseTheFilesRewritten) {
  const std::vector<std::string> files = {
      ".config/x.txt", ".hidden.txt",       "a.c",     "app.js",      "app.min.js", "lib/src/d.c",
      "lib/x.c",       "node_modules/m.js", "src/b.c", "src/deep/c.c"};
  // A rewrite's temporary name, as a crashed run leaves it: never the user's file.
  const std::string temporary = "tmp/.remplacer-0123456789abcdef.tmp";
  const std::vector<std::string> shown = {"a.c",         "app.js",      "app.min.js",
                                          "lib/src/d.c", "lib/x.c",     "node_modules/m.js",
                                          "src/b.c",     "src/deep/c.c"};
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> rewritten;  // in the walk's order
    std::vector<std::string> operands = {"tree"};
  };
  const Case cases[] = {
      {{}, shown},
      {{"--hidden"},
       {".config/x.txt", ".hidden.txt", "a.c", "app.js", "app.min.js", "lib/src/d.c", "lib/x.c",
        "node_modules/m.js", "src/b.c", "src/deep/c.c"}},
      {{"--hidden", "--exclude-dir=.config"},
       {".hidden.txt", "a.c", "app.js", "app.min.js", "lib/src/d.c", "lib/x.c", "node_modules/m.js",
        "src/b.c", "src/deep/c.c"}},
      {{"--exclude-dir=node_modules"},
       {"a.c", "app.js", "app.min.js", "lib/src/d.c", "lib/x.c", "src/b.c", "src/deep/c.c"}},
      {{"--exclude-dir=node_modules/"},
       {"a.c", "app.js", "app.min.js", "lib/src/d.c", "lib/x.c", "src/b.c", "src/deep/c.c"}},
      {{"--exclude=*.min.js"},
       {"a.c", "app.js", "lib/src/d.c", "lib/x.c", "node_modules/m.js", "src/b.c", "src/deep/c.c"}},
      {{"--include=*.c"}, {"a.c", "lib/src/d.c", "lib/x.c", "src/b.c", "src/deep/c.c"}},
      {{"--include=*.c", "--include=*.min.js"},
       {"a.c", "app.min.js", "lib/src/d.c", "lib/x.c", "src/b.c", "src/deep/c.c"}},
      {{"--include=*.js", "--exclude=*.min.js", "--exclude-dir=node_modules"}, {"app.js"}},
      // A "/" matches the path below the folder named, whole.
      {{"--include=src/*.c"}, {"src/b.c"}},
      {{"--include=*/*.c"}, {"lib/x.c", "src/b.c"}},
      {{"--exclude=src/*.c"},
       {"a.c", "app.js", "app.min.js", "lib/src/d.c", "lib/x.c", "node_modules/m.js",
        "src/deep/c.c"}},
      {{"--exclude-dir=src"}, {"a.c", "app.js", "app.min.js", "lib/x.c", "node_modules/m.js"}},
      {{"--exclude-dir=lib/src"},
       {"a.c", "app.js", "app.min.js", "lib/x.c", "node_modules/m.js", "src/b.c", "src/deep/c.c"}},
      // Named, they are taken as named; a folder named is walked and filtered
      // below it, its paths starting there.
      {{"--exclude=a.c", "--exclude-dir=src"},
       {"a.c", "src/b.c", "src/deep/c.c"},
       {"tree/a.c", "tree/src"}},
      {{"--include=deep/*.c"}, {"src/deep/c.c"}, {"tree/src"}},
      {{"--exclude-dir=.config"}, {".config/x.txt"}, {"tree/.config"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options) + " " + ::testing::PrintToString(c.operands));
    std::filesystem::remove_all(PathOf("tree"));
    for (const std::string& file : files) {
      std::filesystem::create_directories(
          std::filesystem::path(PathOf("tree/" + file)).parent_path());
      WriteFile(PathOf("tree/" + file), "chat\n");
    }
    std::filesystem::create_directories(PathOf("tree/tmp"));
    WriteFile(PathOf("tree/" + temporary), "chat\n");
    std::vector<std::string> arguments = {"-rvk"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"chat", "chien"});
    for (const std::string& operand : c.operands) arguments.push_back(PathOf(operand));
    CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string told;
    for (const std::string& file : c.rewritten) {
      told += PathOf("tree/" + file) + " : 1 remplacement(s), réécrit\n";
    }
    told += "Total : " + std::to_string(c.rewritten.size()) + " remplacement(s), " +
            std::to_string(c.rewritten.size()) +
            " fichier(s) réécrit(s), 0 inchangé(s), 0 ignoré(s), 0 en échec\n";
    EXPECT_EQ(run.out, told);
    for (const std::string& file : files) {
      const bool rewritten =
          std::find(c.rewritten.begin(), c.rewritten.end(), file) != c.rewritten.end();
      EXPECT_EQ(ReadFile(PathOf("tree/" + file)), rewritten ? "chien\n" : "chat\n") << file;
    }
    EXPECT_EQ(ReadFile(PathOf("tree/" + temporary)), "chat\n");
  }
}

// A walk passes over what is not text, saying why; named, it is a failure.
TEST_F(CliTest, WalkPassesOverWhatIsNotText) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;
  };
  const Case cases[] = {
      // Not "nul.bin": Windows takes NUL, whatever its extension, for its null device.
      {"zero.bin", std::string("chat\0", 5), "il contient un octet nul"},
      // "上海" in UTF-16LE with its mark: no NUL byte, and a 0a unit.
      {"utf16.txt", std::string("\xFF\xFE\x0A\x4E\x77\x6D", 6),
       "il commence par une marque d'ordre des octets UTF-16 ou UTF-32"},
      {"utf32.txt", std::string("\x00\x00\xFE\xFF\x00\x00\x4E\x0A", 8),
       "il commence par une marque d'ordre des octets UTF-16 ou UTF-32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(PathOf("tree"));
    std::filesystem::create_directory(PathOf("tree"));
    WriteFile(PathOf("tree/") + c.name, c.bytes);
    CliRun run = RunCli({"-rv", "chat", "chien", PathOf("tree")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, PathOf("tree/") + c.name + " : ignoré : " + c.reason +
                           ", ce n'est pas un fichier texte\n"
                           "Total : 0 remplacement(s), 0 fichier(s) réécrit(s), 0 inchangé(s), "
                           "1 ignoré(s), 0 en échec\n");
    // Named, with -r or without, as a FIFO named is.
    for (const char* recursive : {"-v", "-rv"}) {
      SCOPED_TRACE(recursive);
      run = RunCli({recursive, "chat", "chien", PathOf("tree/") + c.name});
      EXPECT_EQ(run.status, 1);
      std::string reason = c.reason;
      reason[0] = 'I';
      EXPECT_EQ(run.err, "remplacer-cli: Impossible de traiter le fichier \"" + PathOf("tree/") +
                             c.name + "\". " + reason + " : ce n'est pas un fichier texte\n");
      EXPECT_NE(run.out.find(", 1 en échec\n"), std::string::npos) << run.out;
    }
    EXPECT_EQ(ReadFile(PathOf("tree/") + c.name), c.bytes);
  }
}

// Windows' arguments are UTF-16: bytes that are not UTF-8 become U+FFFD before
// the program sees them, and the library's own refusal is tested on both
// systems in text_validity_test.cpp.
#ifndef _WIN32
// Bytes that are not UTF-8 are never written into a UTF-8 file.
TEST_F(CliTest, RefusesTextsNotValidInAUtf8CodePage) {
  WriteFile(PathOf("a.txt"), "x\n");
  for (const std::vector<std::string>& texts :
       {std::vector<std::string>{"x", "\xFF\xFE"}, std::vector<std::string>{"\xC3", "y"}}) {
    CliRun run = RunCli({"--code-page=UTF-8", texts[0], texts[1], PathOf("a.txt")});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("valide en UTF-8"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(PathOf("a.txt")), "x\n");
  }
}
#endif

// A file reached under two names in one run gets the replacement once: twice,
// EXTERN would become EXTERNEE.
TEST_F(CliTest, AFileReachedTwiceIsRewrittenOnce) {
  struct Case {
    const char* what;
    std::string second_name;
    bool hard_link;  // the second name is made as a hard link to the first
  };
  const Case cases[] = {
      {"the same name, written another way", "./c.h", false},
      {"a hard link", "d.h", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(PathOf("tree"));
    std::filesystem::create_directory(PathOf("tree"));
    WriteFile(PathOf("tree/c.h"), "extern int x;\r\n");
    if (c.hard_link) {
      std::filesystem::create_hard_link(PathOf("tree/c.h"), PathOf("tree/") + c.second_name);
    }
    const std::string same =
        " : ignoré : c'est le même fichier que \"" + PathOf("tree/c.h") + "\", déjà traité\n";
    CliRun run =
        RunCli({"-v", "extern", "EXTERNE", PathOf("tree/c.h"), PathOf("tree/") + c.second_name});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, PathOf("tree/c.h") + " : 1 remplacement(s), réécrit\n" + PathOf("tree/") +
                           c.second_name + same +
                           "Total : 1 remplacement(s), 1 fichier(s) réécrit(s), 0 inchangé(s), "
                           "1 ignoré(s), 0 en échec\n");
    EXPECT_EQ(ReadFile(PathOf("tree/c.h")), "EXTERNE int x;\r\n");
    if (!c.hard_link) continue;
    // Met twice by a walk, too.
    WriteFile(PathOf("tree/c.h"), "extern int x;\r\n");
    run = RunCli({"-rv", "extern", "EXTERNE", PathOf("tree")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, PathOf("tree/c.h") + " : 1 remplacement(s), réécrit\n" + PathOf("tree/") +
                           c.second_name + same +
                           "Total : 1 remplacement(s), 1 fichier(s) réécrit(s), 0 inchangé(s), "
                           "1 ignoré(s), 0 en échec\n");
    EXPECT_EQ(ReadFile(PathOf("tree/d.h")), "EXTERNE int x;\r\n");
  }
}

#ifndef _WIN32
// The name the file was met under first is the user's data, quoted as any
// other: raw, it forged a total line and coloured the terminal.
TEST_F(CliTest, TheEarlierNameOfAFileReachedTwiceIsQuoted) {
  const std::string forged = PathOf("a\nTotal : 9 remplacement(s)\x1b[31m");
  WriteFile(forged, "extern\n");
  std::filesystem::create_hard_link(forged, PathOf("z.txt"));
  CliRun run = RunCli({"-v", "extern", "EXTERNE", forged, PathOf("z.txt")});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string shown = "$'" + PathOf("a") + "\\nTotal : 9 remplacement(s)\\033[31m'";
  EXPECT_EQ(run.out, shown + " : 1 remplacement(s), réécrit\n" + PathOf("z.txt") +
                         " : ignoré : c'est le même fichier que " + shown +
                         ", déjà traité\n"
                         "Total : 1 remplacement(s), 1 fichier(s) réécrit(s), 0 inchangé(s), "
                         "1 ignoré(s), 0 en échec\n");
}
#endif

// A folder named without -r, and a list of names written one a line, are
// failures that say what to do instead.
TEST_F(CliTest, FailuresSayWhatToDoInstead) {
  std::filesystem::create_directory(PathOf("tree"));
  WriteFile(PathOf("a"), "chat\n");
  WriteFile(PathOf("b"), "chat\n");
  CliRun run = RunCli({"chat", "chien", PathOf("tree")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "remplacer-cli: Impossible d'ouvrir le fichier \"" + PathOf("tree") +
                         "\". C'est un dossier (l'option -r le parcourt)\n");
  WriteFile(PathOf("list"), PathOf("a") + "\n" + PathOf("b") + "\n");
  run = RunCli({"--files0-from=" + PathOf("list"), "chat", "chien"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "remplacer-cli: " + PathOf("list") +
                         ":1 : aucun fichier ne porte ce nom à plusieurs lignes : les noms de la "
                         "liste se séparent par des octets nuls (find -print0), pas par des sauts "
                         "de ligne\n");
  EXPECT_EQ(ReadFile(PathOf("a")), "chat\n");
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
      // An empty FIND, as an unset variable gives it: it would rewrite every
      // file for its line breaks alone.
      {"", "b", PathOf("a.txt")},
      {"-r", "", "b", PathOf(".")},
      {"--files0-from=" + PathOf("a.txt"), "", "b"},
  };
  for (const auto& arguments : cases) {
    CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(arguments);
    EXPECT_EQ(run.err.rfind("remplacer-cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    if (arguments.size() >= 3 && arguments[arguments.size() - 3].empty()) {
      EXPECT_EQ(run.err,
                "remplacer-cli: CHERCHER est vide : il faut un texte à chercher (un seul "
                "caractère au moins)\nEssayez « remplacer-cli --help ».\n");
    }
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(ReadFile(PathOf("a.txt")), "a\n");
}

// What the program repeats of its arguments is shown as names are: an escape
// sequence in one cannot clear the terminal or set its title.
TEST_F(CliTest, ArgumentsItRepeatsAreQuotedAsNames) {
  WriteFile(PathOf("a.txt"), "a\n");
  struct Case {
    std::vector<std::string> arguments;  // before the file
    std::string told;
  };
  const Case cases[] = {
      {{"--code-page=\x1b[2Jcls", "a", "b"}, "Jeu de caractères inconnu : $'\\033[2Jcls'"},
      {{"--\x1b]0;titre\a", "a", "b"},
       "option inconnue, ou sans sa valeur : « $'--\\033]0;titre\\a' »"},
      // The character the page lacks is named, and the argument it is in.
      {{"--code-page=windows-1252", "a", "\x1b[2J日"},
       "Le texte contient « 日 », un caractère absent du jeu de caractères windows-1252 : « "
       "$'\\033[2J日' »"},
#ifndef _WIN32  // Windows hands arguments over as UTF-16, always valid
      {{"\xFF\x1b[2J", "b"},
       "« $'\\377\\033[2J' » n'est pas du texte valide en UTF-8, le jeu de caractères des "
       "arguments sous la locale « C.UTF-8 » (LC_ALL, LC_CTYPE, LANG)"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(PathOf("a.txt"));
    CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "remplacer-cli: " + c.told + "\nEssayez « remplacer-cli --help ».\n");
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
  const std::string counted = file + " : 1 remplacement(s), serait réécrit\n";
  const std::string rewritten = file + " : 1 remplacement(s), réécrit\n";
  const std::string total_read =
      "Total : 1 remplacement(s), 1 fichier(s) seraient réécrit(s), 0 resteraient inchangé(s), 0 "
      "ignoré(s), 0 en échec\n";
  const std::string total_written =
      "Total : 1 remplacement(s), 1 fichier(s) réécrit(s), 0 inchangé(s), 0 ignoré(s), 0 en "
      "échec\n";
  const std::string page = "--code-page=windows-1252";
  const Case cases[] = {
      {{page, "-nv"}, counted + total_read, "\xC9t\xE9\n"},
      {{"-vn", page}, counted + total_read, "\xC9t\xE9\n"},
      {{"--dry", "--verb", page}, counted + total_read, "\xC9t\xE9\n"},
      {{"--code-page", "windows-1252", "-kv"}, rewritten + total_written, "hiver\n"},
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

// A walk names each file by its folder and the system's separator, and passes
// over names starting with ".".
TEST_F(CliTest, RecursionJoinsNamesWithTheSystemSeparator) {
  for (const char* name : {"tree/1.txt", "tree/sub/2.txt", "tree/.cache/3.txt"}) {
    std::filesystem::create_directories(std::filesystem::path(PathOf(name)).parent_path());
    WriteFile(PathOf(name), "chat\n");
  }
  for (const std::string& tree : {PathOf("tree"), PathOf("tree/")}) {
    CliRun run = RunCli({"-rn", "chat", "chien", tree});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, PathOf("tree/1.txt") + " : 1 remplacement(s)\n" + PathOf("tree/sub/2.txt") +
                           " : 1 remplacement(s)\n")
        << tree;
  }
}

enum class ListEncoding { kUnmarked, kUtf8Marked, kUtf16LittleEndian, kUtf16BigEndian };

// NUL-separated `paths` (UTF-8, or bytes when unmarked), in `encoding` with its
// byte-order mark; the last one without its NUL.
std::string ListOf(const std::vector<std::string>& paths, ListEncoding encoding) {
  std::string names;
  for (const std::string& path : paths) names += path + '\0';
  names.pop_back();
  if (encoding == ListEncoding::kUnmarked) return names;
  if (encoding == ListEncoding::kUtf8Marked) return "\xEF\xBB\xBF" + names;
  const bool little_endian = encoding == ListEncoding::kUtf16LittleEndian;
  std::string list = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t unit : CodePage::Named("UTF-8").Decode(names)) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    list += little_endian ? std::string{low, high} : std::string{high, low};
  }
  return list;
}

// Lists written on Windows come with a byte-order mark (UTF-16 from PowerShell
// 5.1, UTF-8 from Notepad) or without one, in UTF-8 or in the ANSI code page.
TEST_F(CliTest, ReadsListsOfNamesInTheirEncoding) {
#ifdef _WIN32
  // An unmarked name that is not UTF-8 is in the ANSI code page.
  const std::string legacy_listed = CodePage::System().Encode(u"é") + ".txt";
  const std::string legacy_file = "é.txt";
#else
  // A Unix name is bytes, and an unmarked one stays as it is.
  const std::string legacy_listed = "\xE9.txt";
  const std::string legacy_file = legacy_listed;
#endif
  // U+011A, "Ě", holds the byte 26 that ends a file read as Windows text.
  for (const std::string& name : {std::string("a"), std::string("Ě.txt"), legacy_file}) {
    WriteFile(PathOf(name), "chat\n");
  }
  struct Case {
    ListEncoding encoding;
    bool from_standard_input;
    std::vector<std::string> listed, counted;
  };
  const Case cases[] = {
      {ListEncoding::kUtf16LittleEndian, true, {"Ě.txt", "a"}, {"Ě.txt", "a"}},
      {ListEncoding::kUtf16LittleEndian, false, {"a", "Ě.txt"}, {"a", "Ě.txt"}},
      {ListEncoding::kUtf16BigEndian, false, {"Ě.txt", "a"}, {"Ě.txt", "a"}},
      {ListEncoding::kUtf8Marked, true, {"Ě.txt", "a"}, {"Ě.txt", "a"}},
      {ListEncoding::kUnmarked, false, {"Ě.txt", legacy_listed}, {"Ě.txt", legacy_file}},
  };
  const std::string list_file = PathOf("list");
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    for (const std::string& name : c.listed) paths.push_back(PathOf(name));
    testing::CliSettings settings;
    if (c.from_standard_input) {
      settings.input = ListOf(paths, c.encoding);
    } else {
      WriteFile(list_file, ListOf(paths, c.encoding));
    }
    const std::string list = c.from_standard_input ? "-" : list_file;
    CliRun run = testing::RunCli({"-n", "--files0-from=" + list, "chat", "chien"}, settings);
    std::string out;
    for (const std::string& name : c.counted) {
      out += ShownName(PathOf(name)) + " : 1 remplacement(s)\n";
    }
    const std::string what = ::testing::PrintToString(c.listed) + " in encoding " +
                             std::to_string(static_cast<int>(c.encoding)) + " from " + list;
    EXPECT_EQ(run.status, 0) << what << "\n" << run.err;
    EXPECT_EQ(run.out, out) << what;
  }
}

// A lone "-" is a filter: the same rule and options as a file, from standard
// input to standard output, whatever the line breaks.
TEST_F(CliTest, DashFiltersStandardInputAsAFileIsRewritten) {
  const std::string text = "Le CHAT\r\nchat\rchAt\nsans fin \xC9T\xC9";
  struct Case {
    std::vector<std::string> options;
  };
  const Case cases[] = {{{}}, {{"-k"}}, {{"-k", "--code-page=windows-1252"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    for (const std::string find : {"chat", "été"}) {
      std::vector<std::string> arguments = c.options;
      arguments.insert(arguments.end(), {find, "chien"});
      WriteFile(PathOf("a.txt"), text);
      std::vector<std::string> on_file = arguments;
      on_file.push_back(PathOf("a.txt"));
      ASSERT_EQ(RunCli(on_file).status, 0);
      testing::CliSettings settings;
      settings.input = text;
      settings.output_as_bytes = true;
      arguments.push_back("-");
      CliRun run = testing::RunCli(arguments, settings);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, ReadFile(PathOf("a.txt")));
      EXPECT_EQ(run.err, "");
    }
  }
  testing::CliSettings settings;
  settings.input = text;
  CliRun run = testing::RunCli({"-n", "chat", "chien", "-"}, settings);
  EXPECT_EQ(run.out, "- : 3 remplacement(s)\n");
}

// -w takes FIND only where no letter, digit or "_" of the code page stands
// beside it, in each way of naming the text.
TEST_F(CliTest, WordTakesOnlyWholeWords) {
  const std::string text = "extern externe _extern éextern ·extern (EXTERN)\n";
  const std::string rewritten = "x externe _extern éextern ·x (x)\r\n";
  std::filesystem::create_directory(PathOf("tree"));
  const std::string file = PathOf("tree/a.txt");
  struct Case {
    std::vector<std::string> options;
    const char* operand;  // the file, the tree or "-"
    std::string out, content;
    bool out_is_bytes = false;  // the text or a diff, not the program's messages
  };
  const Case cases[] = {
      {{"-w"}, "file", "", rewritten},
      {{"--word", "-rv"},
       "tree",
       file + " : 3 remplacement(s), réécrit\nTotal : 3 remplacement(s), 1 fichier(s) "
              "réécrit(s), 0 inchangé(s), 0 ignoré(s), 0 en échec\n",
       rewritten},
      {{"-wn"}, "file", file + " : 3 remplacement(s)\n", text},
      {{"-w", "-n", "--diff"},
       "file",
       "--- a/" + file + "\n+++ b/" + file + "\n@@ -1 +1 @@\n-" + text + "+" + rewritten,
       text,
       true},
      {{"-w"}, "-", rewritten, text, true},
      {{"-wn"}, "-", "- : 3 remplacement(s)\n", text, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options) + " " + c.operand);
    WriteFile(file, text);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--code-page=UTF-8", "extern", "x"});
    testing::CliSettings settings;
    settings.output_as_bytes = c.out_is_bytes;
    if (std::string(c.operand) == "-") {
      settings.input = text;
      arguments.push_back("-");
    } else {
      arguments.push_back(std::string(c.operand) == "tree" ? PathOf("tree") : file);
    }
    CliRun run = testing::RunCli(arguments, settings);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(ReadFile(file), c.content);
  }
}

// The diff is the file's own bytes: a break that becomes CR LF shows as its line
// changing, a line cut by a lone CR becomes two, a last line without a break
// says so. Its counts go to standard error. (Against GNU diff and patch:
// cli_diff_test.sh.)
TEST_F(CliTest, DiffShowsWhatWouldChange) {
  const std::string file = PathOf("a.txt");
  const std::string text = "un chat\ndeux\r\ntrois\rchat";
  WriteFile(file, text);
  testing::CliSettings settings;
  settings.output_as_bytes = true;
  CliRun run = testing::RunCli({"-n", "--diff", "chat", "chien", file}, settings);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "--- a/" + file + "\n+++ b/" + file +
                         "\n@@ -1,3 +1,4 @@\n"
                         "-un chat\n+un chien\r\n deux\r\n-trois\rchat\n\\ No newline at end of "
                         "file\n+trois\r\n+chien\r\n");
  EXPECT_EQ(run.err, file + " : 2 remplacement(s)\n");
  EXPECT_EQ(ReadFile(file), text);
  EXPECT_EQ(RunCli({"--diff", "chat", "chien", file}).status, 2);  // only with -n
}

// The reader of the report goes away (`remplacer-cli -v ... | head`): the run
// stops as after Ctrl-C, with no file left half-done, and says so.
TEST_F(CliTest, AReaderThatGoesAwayStopsTheRunAsASignalWould) {
  // The reports fail once the output's buffer is full, after some tens of
  // files; the files staged alongside those are about a thousand at most where
  // they are put on disk together (not on Windows): many more are still to do
  // then.
#ifdef _WIN32
  constexpr int kFiles = 300;
#else
  constexpr int kFiles = 3000;
#endif
  const std::string old_text(200, 'x');
  for (int i = 0; i < kFiles; ++i)
    WriteFile(PathOf(std::to_string(i) + ".txt"), old_text + "\nchat\n");
  testing::CliSettings settings;
  settings.output_closed = true;
  CliRun run = testing::RunCli({"-rv", "chat", "chien", folder_}, settings);
  EXPECT_EQ(run.status, 141) << "ended by signal " << run.signal << "\n" << run.err;
  EXPECT_NE(run.err.find("remplacer-cli: interrompu (SIGPIPE)"), std::string::npos) << run.err;
  for (int i = 0; i < kFiles; ++i) {
    const std::string content = ReadFile(PathOf(std::to_string(i) + ".txt"));
    EXPECT_TRUE(content == old_text + "\nchat\n" || content == old_text + "\r\nchien\r\n") << i;
  }
}

#ifndef _WIN32
// Unix only: the limit on open files is Unix's. A run over more files than the
// program may hold open at once still rewrites every one: in one folder, each
// in a folder of its own (each waiting file holds its folder open), and named
// one by one.
TEST_F(CliTest, ARunOverMoreFilesThanMayBeOpenAtOnceRewritesThemAll) {
  enum class Layout { kOneFolder, kAFolderEach, kNamed };
  for (Layout layout : {Layout::kOneFolder, Layout::kAFolderEach, Layout::kNamed}) {
    SCOPED_TRACE(static_cast<int>(layout));
    std::vector<std::string> files;
    for (int i = 0; i < 600; ++i) {
      const std::string name = std::to_string(i);
      files.push_back(PathOf(layout == Layout::kAFolderEach ? name + "/f.txt" : name + ".txt"));
      if (layout == Layout::kAFolderEach) std::filesystem::create_directories(PathOf(name));
      WriteFile(files.back(), "chat\n");
    }
    std::vector<std::string> arguments = {"-r", "chat", "chien"};
    if (layout == Layout::kNamed) {
      arguments.insert(arguments.end(), files.begin(), files.end());
    } else {
      arguments.push_back(folder_);
    }
    const testing::ChildResult result = testing::RunInChild(
        [] {
          const struct rlimit limit = {256, 256};
          return std::string(setrlimit(RLIMIT_NOFILE, &limit) == 0 ? "" : "setrlimit");
        },
        [&arguments] {
          const CliRun run = testing::RunCli(arguments);
          if (run.status != 0) throw std::runtime_error(run.err.substr(0, 300));
        });
    ASSERT_TRUE(result.ran) << result.message;
    EXPECT_FALSE(result.threw) << result.message;
    for (const std::string& file : files) EXPECT_EQ(ReadFile(file), "chien\r\n") << file;
    for (const std::string& name : Listing()) std::filesystem::remove_all(PathOf(name));
  }
}

// Unix only: Windows has no device that is always full.
TEST_F(CliTest, AReportThatCannotBeWrittenIsAFailure) {
  WriteFile(PathOf("f.txt"), "chat\n");
  testing::CliSettings settings;
  settings.output_to = "/dev/full";
  CliRun run = testing::RunCli({"-n", "-v", "chat", "chien", PathOf("f.txt")}, settings);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.err,
      "remplacer-cli: impossible d'écrire sur la sortie standard : No space left on device\n");
}

// Unix only: a Windows name can hold no control character and is always
// Unicode. A name that could steer the terminal or forge a report line is
// printed quoted, in every line that names it.
TEST_F(CliTest, NamesThatHoldControlsOrInvalidBytesArePrintedQuoted) {
  const std::string title = PathOf("\x1b]0;pris\x07.txt");
  const std::string forged = PathOf("a\nTotal : 9 remplacement(s).txt");
  const std::string invalid = PathOf("\xff.txt");
  WriteFile(title, "chat\n");
  WriteFile(forged, "chat\n");
  CliRun run = RunCli({"-n", "-v", "chat", "chien", title, forged, invalid});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "$'" + PathOf("\\033]0;pris\\a.txt") + "' : 1 remplacement(s), serait réécrit\n$'" +
                PathOf("a\\nTotal : 9 remplacement(s).txt") +
                "' : 1 remplacement(s), serait réécrit\n"
                "Total : 2 remplacement(s), 2 fichier(s) seraient réécrit(s), 0 resteraient "
                "inchangé(s), 0 ignoré(s), 1 en échec\n");
  EXPECT_EQ(run.err, "remplacer-cli: Impossible d'ouvrir le fichier $'" + PathOf("\\377.txt") +
                         "'. " + SystemErrorText(ENOENT) + "\n");

  testing::CliSettings settings;
  settings.output_as_bytes = true;
  run = testing::RunCli({"-n", "--diff", "chat", "chien", forged}, settings);
  const std::string header = "a/" + PathOf("a\\nTotal : 9 remplacement(s).txt");
  EXPECT_EQ(run.out.substr(0, run.out.find("\n@@")),
            "--- \"" + header + "\"\n+++ \"b" + header.substr(1) + "\"");
}
#endif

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
