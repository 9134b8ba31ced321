// remplacer-cli over many files: the parallel run against one file at a time,
// crashes in the middle of a run, walking folders and reading lists of names.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>

#include "replace/messages/failure.h"
#include "replace/messages/shown_name.h"
#include "replace/messages/system_error_text.h"
#include "replace/replace_in_file.h"
#include "tests/leftovers.h"
#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::ReadFile;
using testing::WriteFile;

class ManyFilesTest : public testing::TempFolderTest {
 protected:
  // Every regular file under the folder, by path, with its content.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      if (entry.is_regular_file() && !entry.is_symlink())
        contents[entry.path().string()] = ReadFile(entry.path().string());
    }
    return contents;
  }
  void Restore(const std::map<std::string, std::string>& contents) {
    for (const auto& [path, content] : contents) WriteFile(path, content);
  }
};

std::string RandomText(std::mt19937& random, size_t pieces) {
  static const char* const kPieces[] = {"chat", "CHAT", "Chat", "le ", "é", "x",
                                        "\r\n", "\n",   "\r",   "ch",  "at"};
  std::string text;
  for (size_t i = 0; i < pieces; ++i) text += kPieces[random() % std::size(kPieces)];
  return text;
}

std::string Total(uint64_t replacements, int rewritten, int unchanged, int skipped, int failed) {
  return "Total : " + std::to_string(replacements) + " remplacement(s), " +
         std::to_string(rewritten) + " fichier(s) réécrit(s), " + std::to_string(unchanged) +
         " inchangé(s), " + std::to_string(skipped) + " ignoré(s), " + std::to_string(failed) +
         " en échec\n";
}

// The parallel run must give what the one-file path gives, file by file: the
// same bytes, the same counts, and the same failures in the same order.
TEST_F(ManyFilesTest, RunGivesWhatOneFileAtATimeGives) {
  std::mt19937 random(9);
  std::vector<std::string> paths;
  for (int folder = 0; folder < 8; ++folder) {
    fs::create_directory(PathOf("d" + std::to_string(folder)));
    for (int file = 0; file < 40; ++file) {
      std::string path = PathOf("d" + std::to_string(folder) + "/f" + std::to_string(file));
      size_t pieces = random() % 10 == 0 ? 0 : random() % 400;
      std::string text = RandomText(random, pieces);
      if (random() % 8 == 0) text = "rien\r\nde neuf\r\n";  // unchanged unless breaks are kept
      if (random() % 8 == 0) text = "rien\nde neuf";        // unchanged when breaks are kept
      WriteFile(path, text);
      paths.push_back(path);
    }
  }
  // Long files hold a core's memory until they are flushed.
  for (int i = 0; i < 3; ++i) {
    paths.push_back(PathOf("long" + std::to_string(i)));
    WriteFile(paths.back(), RandomText(random, 300000));
  }
  WriteFile(PathOf("nul.bin"), std::string("chat\0", 5));
  ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0644), 0);
  for (const char* failing : {"absent", "d3", "nul.bin", "fifo"}) paths.push_back(PathOf(failing));
  std::shuffle(paths.begin(), paths.end(), random);
  const std::map<std::string, std::string> old_contents = Contents();

  for (bool keep_line_breaks : {false, true}) {
    SCOPED_TRACE(keep_line_breaks ? "breaks kept" : "CR LF");
    Restore(old_contents);
    ReplaceOptions options;
    options.code_page = &CodePage::Named("UTF-8");
    options.keep_line_breaks = keep_line_breaks;
    std::string out, err;
    uint64_t replacements = 0;
    int rewritten = 0, unchanged = 0, failed = 0;
    for (const std::string& path : paths) {
      try {
        ReplaceOutcome outcome = ReplaceInFile(path, "chat", "chien", options);
        const std::string count = std::to_string(outcome.replacements) + " remplacement(s)";
        out += path + " : " + count +
               (outcome.unchanged ? ", inchangé : le nouveau contenu serait l'ancien, le "
                                    "fichier n'est pas réécrit\n"
                : outcome.replacements == 0 && !keep_line_breaks
                    ? ", réécrit : ses sauts de ligne deviennent CR LF\n"
                    : ", réécrit\n");
        replacements += outcome.replacements;
        ++(outcome.unchanged ? unchanged : rewritten);
      } catch (const Failure& failure) {
        // The command line says what to do with a folder.
        err += "remplacer-cli: " + (failure.names_the_file() ? "" : "\"" + path + "\" : ") +
               std::string(failure.what()) +
               (path == PathOf("d3") ? " (l'option -r le parcourt)\n" : "\n");
        ++failed;
      }
    }
    const std::map<std::string, std::string> one_at_a_time = Contents();
    ASSERT_GT(unchanged, 0);

    Restore(old_contents);
    std::vector<std::string> arguments = {"-v", "--code-page=UTF-8", "chat", "chien"};
    if (keep_line_breaks) arguments.push_back("-k");
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    CliRun run = testing::RunCli(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, out + Total(replacements, rewritten, unchanged, 0, failed));
    EXPECT_EQ(run.err, err);
    EXPECT_TRUE(Contents() == one_at_a_time);
  }
}

// SIGKILL at moments spread over a run of many files: every file holds its old
// or its new content, and the next run goes through.
TEST_F(ManyFilesTest, KilledDuringARunLeavesEachFileOldOrNew) {
  std::map<std::string, std::string> old_contents, new_contents;
  for (int folder = 0; folder < 4; ++folder) {
    fs::create_directory(PathOf("d" + std::to_string(folder)));
    for (int file = 0; file < 50; ++file) {
      std::string path = PathOf("d" + std::to_string(folder) + "/f" + std::to_string(file));
      for (int line = 0; line < 100 + file; ++line) {
        old_contents[path] += "Le chat " + std::to_string(line) + " dort.\n";
        new_contents[path] += "Le chien " + std::to_string(line) + " dort.\r\n";
      }
    }
  }
  Restore(old_contents);
  const std::vector<std::string> arguments = {"-r", "chat", "chien", folder_};
  auto start = std::chrono::steady_clock::now();
  CliRun full = testing::RunCli(arguments);
  const long run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  ASSERT_EQ(full.status, 0) << full.err;
  ASSERT_TRUE(Contents() == new_contents);
  size_t new_bytes = 0;
  for (const auto& [path, content] : new_contents) new_bytes += content.size();

  std::vector<testing::CliSettings> kills;
  for (int i = 0; i < 20; ++i) {
    testing::CliSettings settings;
    settings.kill_after_us = run_us * i / 20;
    kills.push_back(settings);
  }
  for (int i = 1; i <= 10; ++i) {
    testing::CliSettings settings;
    settings.preload_faults = true;
    settings.environment = {"REMPLACER_KILL_AFTER_BYTES=" + std::to_string(new_bytes * i / 11)};
    kills.push_back(settings);
  }
  // Files are put on disk by batch: killed at a batch's flushes, before its
  // files take their new contents and once they have.
  for (const char* moment : {"syncfs:1:kill", "syncfs:2:kill"}) {
    testing::CliSettings settings;
    settings.preload_faults = true;
    settings.environment = {std::string("REMPLACER_FAULTS=") + moment};
    kills.push_back(settings);
  }
  for (const testing::CliSettings& settings : kills) {
    SCOPED_TRACE("killed after " + std::to_string(settings.kill_after_us) + " us or " +
                 (settings.environment.empty() ? "" : settings.environment[0]));
    Restore(old_contents);
    const CliRun killed = testing::RunCli(arguments, settings);
    if (settings.environment.size() == 1 &&
        settings.environment[0].find("syncfs") != std::string::npos) {
      EXPECT_EQ(killed.signal, SIGKILL);  // the moment was reached
    }
    for (const auto& [path, content] : Contents()) {
      std::vector<std::string> listing = {fs::path(path).filename().string()};
      if (!testing::TakeTemporaryNames(listing).empty()) {
        unlink(path.c_str());  // a name given to new content not yet in place
        continue;
      }
      ASSERT_TRUE(old_contents.count(path)) << path;
      EXPECT_TRUE(content == old_contents.at(path) || content == new_contents.at(path)) << path;
    }
    CliRun again = testing::RunCli(arguments);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(Contents() == new_contents);
  }
}

struct TreeEntry {
  std::string path;  // under the folder
  std::string before;
  std::string after;
};

// What a walk takes and what it passes over.
TEST_F(ManyFilesTest, RecursionWalksFoldersByTheirRules) {
  const TreeEntry entries[] = {
      {"root/a.txt", "chat\n", "chien\r\n"},
      {"root/.hidden.txt", "chat\n", "chat\n"},  // names starting with "." are passed over
      {"root/.git/config", "chat\n", "chat\n"},  // and so are such folders
      {"root/sub/b.txt", "chat\n", "chien\r\n"},
      {"root/sub/deep/c.txt", "CHAT\n", "chien\r\n"},
      {"root/sub/nul.bin", std::string("chat\0\n", 6), std::string("chat\0\n", 6)},  // skipped
      {"root/sub/ok.txt", "rien\r\n", "rien\r\n"},                                   // unchanged
      {"outside.txt", "chat\n", "chat\n"},      // only behind a link to a file
      {"elsewhere/d.txt", "chat\n", "chat\n"},  // only behind a link to a folder
  };
  for (const TreeEntry& entry : entries) {
    fs::create_directories(fs::path(PathOf(entry.path)).parent_path());
    WriteFile(PathOf(entry.path), entry.before);
  }
  fs::create_directory_symlink("sub", PathOf("root/link-to-sub"));
  fs::create_directory_symlink("../elsewhere", PathOf("root/link-to-elsewhere"));
  fs::create_symlink("../outside.txt", PathOf("root/link-to-outside.txt"));
  ASSERT_EQ(mkfifo(PathOf("root/sub/fifo").c_str(), 0644), 0);

  CliRun run = testing::RunCli({"-rv", "chat", "chien", PathOf("root/")});
  EXPECT_EQ(run.status, 0) << run.err;
  // A FIFO is passed over as find -type f would, and links are reported.
  const std::string link_skipped =
      " : ignoré : c'est un lien symbolique, que le parcours ne suit pas : il peut mener hors du "
      "dossier\n";
  EXPECT_EQ(run.out,
            PathOf("root/a.txt") + " : 1 remplacement(s), réécrit\n" +
                PathOf("root/link-to-elsewhere") + link_skipped +
                PathOf("root/link-to-outside.txt") + link_skipped + PathOf("root/link-to-sub") +
                link_skipped + PathOf("root/sub/b.txt") + " : 1 remplacement(s), réécrit\n" +
                PathOf("root/sub/deep/c.txt") + " : 1 remplacement(s), réécrit\n" +
                PathOf("root/sub/fifo") +
                " : ignoré : ce n'est pas un fichier ordinaire (tube, socket ou périphérique)\n" +
                PathOf("root/sub/nul.bin") +
                " : ignoré : il contient un octet nul, ce n'est pas un fichier texte\n" +
                PathOf("root/sub/ok.txt") +
                " : 0 remplacement(s), inchangé : le nouveau contenu serait l'ancien, le fichier "
                "n'est pas réécrit\n" +
                Total(3, 3, 1, 5, 0));
  EXPECT_EQ(run.err, "");
  for (const TreeEntry& entry : entries)
    EXPECT_EQ(ReadFile(PathOf(entry.path)), entry.after) << entry.path;
  EXPECT_TRUE(fs::is_symlink(PathOf("root/link-to-outside.txt")));

  // A folder named through a link on the command line is walked; without -r a
  // folder is a failure, and a file holding a NUL byte too; a FIFO named is a
  // failure even with -r.
  run = testing::RunCli({"-r", "-v", "chien", "chat", PathOf("root/link-to-sub")});
  EXPECT_EQ(run.out.rfind(PathOf("root/link-to-sub/b.txt") + " : 1 remplacement(s), réécrit\n", 0),
            0u)
      << run.out;
  run = testing::RunCli({"chien", "chat", PathOf("root"), PathOf("root/sub/nul.bin")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "remplacer-cli: Impossible d'ouvrir le fichier \"" + PathOf("root") +
                "\". C'est un dossier (l'option -r le parcourt)\nremplacer-cli: Impossible de "
                "traiter le fichier \"" +
                PathOf("root/sub/nul.bin") +
                "\". Il contient un octet nul : ce n'est pas un fichier texte\n");
  run = testing::RunCli({"-r", "chien", "chat", PathOf("root/sub/fifo")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "remplacer-cli: Impossible d'ouvrir le fichier \"" + PathOf("root/sub/fifo") +
                         "\". Ce n'est pas un fichier ordinaire\n");
}

// Each file in progress holds a few files open: under a low limit on them the
// run takes fewer at once, and fails none that a run of that file alone does,
// down to the limit a run of one file needs and the walk's folders besides.
TEST_F(ManyFilesTest, ALowOpenFileLimitFailsNoFile) {
  std::map<std::string, std::string> expected;
  for (const char* top : {"a", "b", "c"}) {
    for (const char* middle : {"d", "e"}) {
      for (const char* bottom : {"", "/f"}) {
        const std::string folder = PathOf(std::string("t/") + top + "/" + middle + bottom);
        fs::create_directories(folder);
        for (int i = 0; i < 50; ++i) {
          const std::string number = std::to_string(i);
          WriteFile(folder + "/g" + number + ".txt", "chat " + number + "\n");
          expected[folder + "/g" + number + ".txt"] = "chien " + number + "\r\n";
        }
      }
    }
  }
  const std::map<std::string, std::string> before = Contents();
  const std::string alone = PathOf("t/a/d/f/alone.txt");
  unsigned least = 0;
  for (unsigned limit = 4; limit <= 64 && least == 0; ++limit) {
    WriteFile(alone, "chat\n");
    testing::CliSettings settings;
    settings.open_file_limit = limit;
    if (testing::RunCli({"chat", "chien", alone}, settings).status == 0) least = limit;
  }
  ASSERT_NE(least, 0u) << "no run of one file succeeded";
  fs::remove(alone);
  // At its deepest the walk holds the folder named, the three below it, and a
  // copy of the last one while it lists it.
  constexpr unsigned kWalk = 5;
  for (unsigned limit : {least + kWalk, 16u, 64u}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    Restore(before);
    testing::CliSettings settings;
    settings.open_file_limit = limit;
    CliRun run = testing::RunCli({"-rv", "chat", "chien", PathOf("t")}, settings);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.empty()) << run.err.substr(0, run.err.find('\n'));
    EXPECT_TRUE(
        run.out.ends_with(Total(expected.size(), static_cast<int>(expected.size()), 0, 0, 0)))
        << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 200));
    size_t wrong = 0;
    for (const auto& [path, content] : expected) wrong += ReadFile(path) != content ? 1 : 0;
    EXPECT_EQ(wrong, 0u) << "files not rewritten";
  }
}

struct ListCase {
  const char* what;
  std::string names;  // NUL-separated, "$" standing for the folder
  bool from_standard_input;
  int status;
  std::vector<std::string> counted;  // files, in order
  std::string error;                 // "LIST" standing for the list's name
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.what; }

class FilesFromTest : public ManyFilesTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(FilesFromTest, ReadsNulSeparatedNames) {
  const ListCase& c = GetParam();
  for (const char* name : {"a", "b", "x y\nz"}) WriteFile(PathOf(name), "chat\n");
  fs::create_directory(PathOf("d"));
  WriteFile(PathOf("d/e"), "chat chat\n");
  std::string names = c.names;
  for (size_t at; (at = names.find('$')) != std::string::npos;) names.replace(at, 1, folder_);
  testing::CliSettings settings;
  std::string list = "-";
  if (c.from_standard_input) {
    settings.input = names;
  } else {
    list = folder_ + ".list";
    WriteFile(list, names);
  }
  CliRun run = testing::RunCli({"-n", "--files0-from=" + list, "chat", "chien"}, settings);
  if (!c.from_standard_input) unlink(list.c_str());
  EXPECT_EQ(run.status, c.status);
  std::string out;
  for (const std::string& counted : c.counted) {
    out +=
        ShownName(PathOf(counted)) + " : " + (counted == "d/e" ? "2" : "1") + " remplacement(s)\n";
  }
  EXPECT_EQ(run.out, out);
  std::string error = c.error;
  if (size_t at = error.find("LIST"); at != std::string::npos) error.replace(at, 4, list);
  if (size_t at = error.find('$'); at != std::string::npos) error.replace(at, 1, folder_);
  EXPECT_EQ(run.err, error);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FilesFromTest,
    ::testing::Values(
        ListCase{"two names", std::string("$/a\0$/b\0", 8), false, 0, {"a", "b"}, ""},
        ListCase{"from standard input", std::string("$/b\0$/a\0", 8), true, 0, {"b", "a"}, ""},
        ListCase{"the last without its NUL", std::string("$/a\0$/b", 7), false, 0, {"a", "b"}, ""},
        ListCase{"a name with a space and a line break",
                 std::string("$/x y\nz\0", 8),
                 true,
                 0,
                 {"x y\nz"},
                 ""},
        ListCase{"an empty name",
                 std::string("$/a\0\0$/b\0", 9),
                 false,
                 1,
                 {"a", "b"},
                 "remplacer-cli: LIST:2 : nom de fichier vide\n"},
        ListCase{
            "a folder",
            std::string("$/d\0$/a\0", 8),
            true,
            1,
            {"a"},
            "remplacer-cli: Impossible d'ouvrir le fichier \"$/d\". C'est un dossier (l'option -r "
            "le parcourt)\n"},
        ListCase{"nothing", "", true, 0, {}, ""}));

// A list with no NUL (a file given by mistake, an endless stream) held the
// whole of it as one name: 200 MB took 1.18 GB, and more ended in an abort. A
// name past 64 KiB is read past without being kept and refused, and the list
// goes on after its NUL.
TEST_F(ManyFilesTest, ANameLongerThanTheBoundIsReadPastAndRefused) {
  for (const char* name : {"a", "b"}) WriteFile(PathOf(name), "chat\n");
  const std::string at_bound = "/" + std::string(65535, 'y');  // kept: the system refuses it
  const std::string past_bound = at_bound + "y";
  testing::CliSettings settings;
  settings.input = std::string(200 << 20, 'x') + '\0' + PathOf("a") + '\0' + at_bound + '\0' +
                   past_bound + '\0' + PathOf("b");
  CliRun run = testing::RunCli({"-n", "--files0-from=-", "chat", "chien"}, settings);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            PathOf("a") + " : 1 remplacement(s)\n" + PathOf("b") + " : 1 remplacement(s)\n");
  const std::string too_long = " : nom de fichier trop long : plus de 64 Kio (65536 octets)\n";
  EXPECT_EQ(run.err.substr(0, 200), ("remplacer-cli: -:1" + too_long +
                                     "remplacer-cli: Impossible d'ouvrir le fichier \"" + at_bound)
                                        .substr(0, 200));
  EXPECT_TRUE(
      run.err.ends_with("\". " + SystemErrorText(ENAMETOOLONG) + "\nremplacer-cli: -:4" + too_long))
      << run.err.substr(run.err.size() - std::min<size_t>(run.err.size(), 200));
}

TEST_F(ManyFilesTest, ListThatCannotBeOpenedIsAUsageError) {
  CliRun run = testing::RunCli({"--files0-from=" + PathOf("absent"), "chat", "chien"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "remplacer-cli: Impossible d'ouvrir le fichier \"" + PathOf("absent") +
                         "\". No such file or directory\n");
}

}  // namespace
}  // namespace remplacer
