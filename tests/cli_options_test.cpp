#include <utility>

#include "cli/options.h"
#include "cli/platform.h"
#include "replace/messages/failure.h"
#include "tests/test_support.h"

namespace remplacer::cli {
namespace {

using remplacer::testing::FailureMessageOf;

// The options as one line to compare: the switches set, the list of names, the
// code page, the texts and the files.
std::string Described(const Options& options) {
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
  const std::pair<bool, const char*> switches[] = {
      {options.help, "help"},         {options.version, "version"},
      {options.filter, "filter"},     {options.recursive, "recursive"},
      {options.hidden, "hidden"},     {options.keep_line_breaks, "keep"},
      {options.whole_words, "words"}, {options.dry_run, "dry-run"},
      {options.diff, "diff"},         {options.verbose, "verbose"},
  };
  for (const auto& [set, name] : switches) {
    if (set) add(name);
  }
  for (const std::string& glob : options.include) add("include=" + glob);
  for (const std::string& glob : options.exclude) add("exclude=" + glob);
  for (const std::string& glob : options.exclude_dir) add("exclude-dir=" + glob);
  if (options.files0_from) add("files0-from=" + *options.files0_from);
  if (options.code_page != nullptr) add("[" + options.code_page->name() + "]");
  if (!options.find.empty()) add(options.find + " > " + options.replacement);
  for (const std::string& file : options.files) add(file);
  return text;
}

// `arguments` after the program's name, as main hands them on.
Options Parse(std::vector<std::string> arguments) {
  std::string program = "cli_tests";
  std::vector<char*> argv = {program.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return ParseOptions(static_cast<int>(argv.size()), argv.data());
}

std::string UsageErrorOf(const std::vector<std::string>& arguments) {
  try {
    Parse(arguments);
  } catch (const UsageError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no UsageError was thrown";
  return "";
}

// Each case parses from a fresh start: nothing of the one before is left over.
TEST(CliOptionsTest, ReadsOptionsTheGnuWay) {
  const std::string system = "[" + CodePage::System().name() + "]";
  // "été" as the arguments hold it: the page's own bytes under the C locale.
  const std::string summer = ArgumentsAreCodePageBytes() ? "\xE9t\xE9" : "été";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"chat", "chien", "a"}, system + " chat > chien a"},
      {{"-nv", "--code-page=windows-1252", summer, "hiver", "a", "b"},
       "dry-run verbose [windows-1252] \xE9t\xE9 > hiver a b"},
      // Abbreviated, with the value in the next argument, among the operands.
      {{summer, "--dry", "hiver", "--verb", "a", "--code", "windows-1252"},
       "dry-run verbose [windows-1252] \xE9t\xE9 > hiver a"},
      {{"-krw", "chat", "chien", "d"}, "recursive keep words " + system + " chat > chien d"},
      {{"--keep-line-breaks", "--recursive", "--word", "chat", "chien", "d"},
       "recursive keep words " + system + " chat > chien d"},
      {{"--", "-n", "-v", "-k"}, system + " -n > -v -k"},
      {{"chat", "chien", "-"}, "filter " + system + " chat > chien -"},
      {{"chat", "chien", "-", "-"}, system + " chat > chien - -"},
      {{"-n", "--diff", "chat", "chien", "a"}, "dry-run diff " + system + " chat > chien a"},
      {{"--files0-from=liste", "chat", "chien"}, "files0-from=liste " + system + " chat > chien"},
      // The walk's filters, each repeatable and kept in order.
      {{"-r", "--include=*.c", "--exclude", "*.min.js", "--include", "src/*.h", "--hidden",
        "--exclude-dir=node_modules", "--exclude=b*", "--exclude-d", "build", "chat", "chien", "d"},
       "recursive hidden include=*.c include=src/*.h exclude=*.min.js exclude=b* "
       "exclude-dir=node_modules exclude-dir=build " +
           system + " chat > chien d"},
      {{"--hid", "chat", "-r", "chien", "d"}, "recursive hidden " + system + " chat > chien d"},
      {{"--files0-from", "-", "chat", "chien"}, "files0-from=- " + system + " chat > chien"},
      // Help and version need no operand, and take none into account.
      {{"-h"}, "help"},
      {{"--version", "chat"}, "version"},
      {{"--help", "--version"}, "help version"},
  };
  for (const auto& [arguments, described] : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    EXPECT_EQ(Described(Parse(arguments)), described);
  }
}

TEST(CliOptionsTest, RefusesWhatCannotBeCarriedOut) {
  const std::string too_few = "il faut CHERCHER, REMPLACER et au moins un FICHIER";
  const std::string unknown_page = FailureMessageOf([] { CodePage::Named("pas-un-jeu"); });
  // Not a character set ICU or Windows knows: its name is printed escaped.
  const std::string clearing_page = "\x1b[2Jcls";
  const std::string utf8 =
      (ArgumentsAreCodePageBytes() ? CodePage::Named("UTF-8") : ArgumentCodePage()).name();
  const std::string which_set = ArgumentsAreCodePageBytes() ? "fichiers" : "arguments";
  const std::string without_walk =
      "--include, --exclude, --exclude-dir et --hidden ne s'emploient qu'avec -r";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, too_few},
      {{"chat", "chien"}, too_few},
      {{"--diff", "chat", "chien", "a"}, "--diff ne s'emploie qu'avec -n"},
      {{"-n", "--diff", "chat", "chien", "-"}, "--diff ne s'emploie pas avec le filtre -"},
      {{"--files0-from=liste", "chat"}, "il faut CHERCHER et REMPLACER"},
      {{"--files0-from=liste", "chat", "chien", "a"},
       "les FICHIERs ne peuvent pas être donnés avec --files0-from"},
      {{"--code-page=pas-un-jeu", "chat", "chien", "a"}, unknown_page},
      {{"--code-page=" + clearing_page, "chat", "chien", "a"},
       "Jeu de caractères inconnu : $'\\033[2Jcls'"},
      // Under the C locale the UTF-8 page's bytes, elsewhere the arguments' UTF-8:
      // not valid either way, and shown escaped.
      {{"--code-page=UTF-8", "chat", "\xFF\x1b", "a"},
       "« $'\\377\\033' » n'est pas du texte valide en " + utf8 + ", le jeu de caractères des " +
           which_set + " sous la locale « C » (LC_ALL, LC_CTYPE, LANG)"},
      // Found between every two characters, it would rewrite every file.
      {{"", "chien", "a"},
       "CHERCHER est vide : il faut un texte à chercher (un seul caractère au moins)"},
      {{"--files0-from=-", "", "chien"},
       "CHERCHER est vide : il faut un texte à chercher (un seul caractère au moins)"},
      // An empty pattern, as an unset variable gives, would match no name.
      {{"-r", "--include=", "chat", "chien", "d"}, "--include attend un motif non vide"},
      {{"-r", "--exclude", "", "chat", "chien", "d"}, "--exclude attend un motif non vide"},
      {{"-r", "--exclude-dir=", "chat", "chien", "d"}, "--exclude-dir attend un motif non vide"},
      // They choose among a walk's files: a file named is taken as named.
      {{"--include=*.c", "chat", "chien", "a.c"}, without_walk},
      {{"--exclude-dir=build", "chat", "chien", "d"}, without_walk},
      {{"--hidden", "chat", "chien", "d"}, without_walk},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    EXPECT_EQ(UsageErrorOf(arguments), message);
  }
}

// How long a file another program holds locked is waited for: a minute unless
// --wait says otherwise, 0 for not at all; anything but whole seconds is refused.
TEST(CliOptionsTest, ReadsHowLongToWaitForALock) {
  const std::pair<std::vector<std::string>, long> taken[] = {
      {{"chat", "chien", "a"}, 60},
      {{"--wait=0", "chat", "chien", "a"}, 0},
      {{"--wait", "5", "chat", "chien", "a"}, 5},
      {{"chat", "--wa=600", "chien", "a"}, 600},
  };
  for (const auto& [arguments, seconds] : taken) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    EXPECT_EQ(Parse(arguments).lock_wait.count(), seconds);
  }
  for (const char* refused : {"--wait=", "--wait=-1", "--wait=1.5", "--wait=1234567890"}) {
    const std::string value = std::string(refused).substr(7);
    EXPECT_EQ(
        UsageErrorOf({refused, "chat", "chien", "a"}),
        "--wait attend un nombre entier de secondes (0 : ne pas attendre) : « " + value + " »");
  }
}

// --backup takes its suffix after "=" only, as GNU optional values go, "~"
// without one; a suffix that would name something in another folder (or, on
// Windows, a stream of the file) is refused, and so is a backup of a filter.
TEST(CliOptionsTest, ReadsTheBackupsSuffix) {
  const std::pair<std::vector<std::string>, std::string> taken[] = {
      {{"chat", "chien", "a"}, ""},
      {{"--backup", "chat", "chien", "a"}, "~"},
      {{"--backup=.orig", "chat", "chien", "a"}, ".orig"},
      {{"chat", "--back=~", "chien", "a"}, "~"},
  };
  for (const auto& [arguments, suffix] : taken) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const Options options = Parse(arguments);
    EXPECT_EQ(options.backup_suffix, suffix);
    EXPECT_EQ(options.files, std::vector<std::string>{"a"});
  }
  std::vector<std::string> refused = {"", "/x", "a/b"};
#ifdef _WIN32
  refused.insert(refused.end(), {"a\\b", ":flux"});
#endif
  for (const std::string& suffix : refused) {
    EXPECT_EQ(UsageErrorOf({"--backup=" + suffix, "chat", "chien", "a"}),
              "--backup attend un suffixe de nom de fichier, sans séparateur de dossier : « " +
                  suffix + " »");
  }
  EXPECT_EQ(UsageErrorOf({"--backup", "chat", "chien", "-"}),
            "--backup ne s'emploie pas avec le filtre -");
}

// A bad option is told in French on every system, and as typed, escaped like
// a name: getopt's own message would print its bytes raw.
TEST(CliOptionsTest, RefusesOptionsItDoesNotKnow) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--inconnue", "chat", "chien", "a"}, "« --inconnue »"},
      {{"-x", "chat", "chien", "a"}, "« -x »"},
      {{"-nxv", "chat", "chien", "a"}, "« -x »"},
      {{"--ver", "chat", "chien", "a"}, "« --ver »"},  // --verbose or --version
      {{"chat", "chien", "a", "--code-page"}, "« --code-page »"},
      {{"--\x1b[2J", "chat", "chien", "a"}, "« $'--\\033[2J' »"},
  };
  for (const auto& [arguments, option] : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    ::testing::internal::CaptureStderr();
    const std::string message = UsageErrorOf(arguments);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "option inconnue, ou sans sa valeur : " + option);
    EXPECT_EQ(told, "");
  }
}

}  // namespace
}  // namespace remplacer::cli
