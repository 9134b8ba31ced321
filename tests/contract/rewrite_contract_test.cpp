// What the README promises of a rewrite, as one suite that runs on Linux and,
// cross-built, under Wine: each case is the same on both systems, and only the
// few steps that make a situation (a hard link, a read-only file, a reader
// holding the file) are each system's own (system_steps.h).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "replace/base/system_file.h"
#include "replace/batch_finisher.h"
#include "replace/encoding/code_page.h"
#include "replace/file/file_rewrite.h"
#include "replace/file/name_resolution.h"
#include "replace/messages/failure.h"
#include "replace/messages/path.h"
#include "replace/messages/system_error_text.h"
#include "replace/replace_in_file.h"
#include "tests/contract/system_steps.h"
#include "tests/fuzz/reference.h"
#include "tests/leftovers.h"
#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Another program's writes: over the start of the file, and at its end.
void WriteInto(const std::string& path, const std::string& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good());
}
void AppendTo(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::app | std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good());
}

// The same as another program that opens the file to append; false when the
// file may not be opened for that.
bool TryAppending(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::app | std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return file.good();
}

FileStatus StatusOf(const std::string& path) {
  std::shared_ptr<const FileLocation> location;
  FileStatus status;
  EXPECT_EQ(ResolveName(path, location), 0) << path;
  if (location) {
    EXPECT_EQ(StatusAt(*location, status), 0) << path;
  }
  return status;
}

class RewriteContractTest : public testing::TempFolderTest {
 protected:
  // What a rewrite may leave beside the file: temporary files and kept copies.
  std::vector<std::string> LeftBeside(const std::string& name = "f.txt") {
    std::vector<std::string> listing = Listing();
    std::vector<std::string> left = testing::TakeTemporaryNames(listing);
    std::vector<std::string> copies = testing::TakeRecoveryCopies(listing, name);
    left.insert(left.end(), copies.begin(), copies.end());
    return left;
  }
};

// Lines of about 50 bytes, `count` of them, with `word` on the lines whose
// number `every` divides (none when 0).
std::string Lines(size_t count, const char* end, size_t every, const std::string& word) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += "ligne " + std::to_string(i) + " texte ordinaire pour remplir";
    if (every != 0 && i % every == 0) text += " " + word;
    text += end;
  }
  return text;
}

// Larger than every buffer on the way: reads, the comparison with the old
// content, the line writer and the writer thread's blocks (1 MiB each).
TEST_F(RewriteContractTest, FilesLargerThanEveryBufferComeOutExact) {
  struct Case {
    const char* what;
    std::string content;
    bool unchanged;  // the new content is the old one: the file is left alone
  };
  const size_t kLines = 70000;  // about 3.5 MB
  std::string late_difference = Lines(kLines, "\r\n", 0, "");
  late_difference.insert(late_difference.size() - 100, "Extern");
  const Case cases[] = {
      {"no match, CR LF", Lines(kLines, "\r\n", 0, ""), true},
      {"no match, LF", Lines(kLines, "\n", 0, ""), false},
      {"matches, CR LF", Lines(kLines, "\r\n", 7, "extern"), false},
      {"matches, LF", Lines(kLines, "\n", 7, "EXTERN"), false},
      {"matches, lone CR", Lines(kLines, "\r", 1000, "eXtErN"), false},
      {"first difference after megabytes of the same", late_difference, false},
  };
  const CodePage& page = CodePage::Windows1252();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = PathOf("f.txt");
    WriteFile(file, c.content);
    const FileStatus before = StatusOf(file);
    uint64_t count = 0;
    const std::string expected =
        reference::RewriteFile(c.content, "extern", "EXTERNE", page, count);
    ReplaceOutcome outcome = ReplaceInFile(file, "extern", "EXTERNE");
    EXPECT_EQ(outcome.replacements, count);
    EXPECT_EQ(outcome.unchanged, c.unchanged);
    const std::string after = ReadFile(file);
    EXPECT_EQ(after.size(), expected.size());
    EXPECT_TRUE(after == expected)
        << "first difference at byte "
        << std::mismatch(after.begin(), after.end(), expected.begin(), expected.end()).first -
               after.begin();
    if (c.unchanged) {
      EXPECT_TRUE(Untouched(before, StatusOf(file))) << "an unchanged file is not rewritten";
    }
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
  }
}

// Two rewrites of one file started together, each changing a word of its own:
// the second waits for the first, and both changes are in the file.
TEST_F(RewriteContractTest, TwoRewritesAtOnceBothTakeEffect) {
  std::string text;
  for (int i = 0; i < 400000; ++i) text += "alpha " + std::to_string(i) + " beta\n";  // ~7 MB
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "by rename");
    for (int round = 0; round < 2; ++round) {
      WriteFile(PathOf("f.txt"), text);
      if (in_place) {
        ASSERT_TRUE(testing::MakeHardLink(PathOf("f.txt"), PathOf("g.txt")));
      }
      auto first = std::async(std::launch::async, [&] {
        return testing::RunCli({"alpha", "A1", PathOf("f.txt")});
      });
      auto second = std::async(std::launch::async, [&] {
        return testing::RunCli({"beta", "B2", PathOf("f.txt")});
      });
      testing::CliRun one = first.get(), two = second.get();
      EXPECT_EQ(one.status, 0) << one.err;
      EXPECT_EQ(two.status, 0) << two.err;
      const std::string result = ReadFile(PathOf("f.txt"));
      EXPECT_EQ(result.find("alpha"), std::string::npos) << "the first rewrite was lost";
      EXPECT_EQ(result.find("beta"), std::string::npos) << "the second rewrite was lost";
      EXPECT_EQ(result.substr(0, 10), "A1 0 B2\r\nA");
      if (in_place) {
        EXPECT_EQ(ReadFile(PathOf("g.txt")), result);
      }
      EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
      std::filesystem::remove(PathOf("g.txt"));
    }
  }
}

// A lock another program never lets go (mallory's `flock -s`, which takes only
// the right to read) held the run forever: it is waited for as long as
// --wait says, then that file fails, named and said locked, and the files
// around it are done.
TEST_F(RewriteContractTest, AFileLockedByAnotherProgramFailsOnceTheWaitIsOver) {
  WriteFile(PathOf("locked.txt"), "chat\n");
  testing::LockedElsewhere lock(PathOf("locked.txt"));
  ASSERT_TRUE(lock.held());
  for (const char* wait : {"--wait=0", "--wait=1"}) {
    SCOPED_TRACE(wait);
    for (const char* name : {"a.txt", "b.txt"}) WriteFile(PathOf(name), "chat\n");
    testing::CliRun run = testing::RunCli(
        {wait, "-v", "chat", "chien", PathOf("a.txt"), PathOf("locked.txt"), PathOf("b.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "remplacer-cli: Impossible de traiter le fichier \"" +
                           FullPath(PathOf("locked.txt")) +
                           "\". Il est verrouillé par un autre programme\n");
    EXPECT_EQ(run.out, PathOf("a.txt") + " : 1 remplacement(s), réécrit\n" + PathOf("b.txt") +
                           " : 1 remplacement(s), réécrit\n"
                           "Total : 2 remplacement(s), 2 fichier(s) réécrit(s), 0 inchangé(s), "
                           "0 ignoré(s), 1 en échec\n");
    EXPECT_EQ(ReadFile(PathOf("locked.txt")), "chat\n");
    EXPECT_EQ(ReadFile(PathOf("b.txt")), "chien\r\n");
  }
}

// Another program changes the file after it was read and before the new
// content takes its place: its work stays, and the rewrite gives up.
TEST_F(RewriteContractTest, AChangeFromOutsideIsKeptAndTheRewriteGivesUp) {
  const std::string old_text = std::string(2000, 'x') + "\nchat\n";
  struct Case {
    const char* what;
    void (*change)(const std::string& file, const std::string& folder);
    std::string expected;  // the file afterwards; empty: removed
  };
  const Case changes[] = {
      {"written into, same size",
       [](const std::string& file, const std::string&) { WriteInto(file, "CHAT"); },
       "CHAT" + old_text.substr(4)},
      {"appended to", [](const std::string& file, const std::string&) { AppendTo(file, "plus\n"); },
       old_text + "plus\n"},
      {"saved over by rename, as editors do",
       [](const std::string& file, const std::string& folder) {
         WriteFile(folder + "/edited", "edited\n");
         std::filesystem::rename(folder + "/edited", file);
       },
       "edited\n"},
      {"removed",
       [](const std::string& file, const std::string&) { std::filesystem::remove(file); }, ""},
  };
  for (bool in_place : {false, true}) {
    for (const Case& c : changes) {
      SCOPED_TRACE(std::string(c.what) + (in_place ? ", in place" : ", by rename"));
      const std::string file = PathOf("f.txt");
      WriteFile(file, old_text);
      if (in_place) {
        ASSERT_TRUE(testing::MakeHardLink(file, PathOf("g.txt")));
      }
      ReplaceOptions options;
      options.committing = [&] { c.change(file, folder_); };
      EXPECT_EQ(testing::FailureMessageOf([&] { ReplaceInFile(file, "chat", "chien", options); }),
                "Impossible de remplacer le fichier \"" + file +
                    "\". Il a été modifié pendant le traitement");
      if (c.expected.empty()) {
        EXPECT_FALSE(std::filesystem::exists(file)) << "a removed file stays removed";
      } else {
        EXPECT_EQ(ReadFile(file), c.expected);
      }
      EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
      std::filesystem::remove(PathOf("g.txt"));
    }
  }
}

// Files finished together, as remplacer-cli does with many: each keeps its own
// promise (renamed, written over in place, left alone, or given up when another
// program changed it), whether the system flushes them at once or one by one.
TEST_F(RewriteContractTest, FilesFinishedTogetherEachKeepTheirOwnPromise) {
  const std::string names[] = {"renamed", "linked", "unchanged", "edited"};
  WriteFile(PathOf("renamed"), "un chat\n");
  WriteFile(PathOf("linked"), "deux chats\n");
  ASSERT_TRUE(testing::MakeHardLink(PathOf("linked"), PathOf("link")));
  WriteFile(PathOf("unchanged"), "rien\r\n");
  WriteFile(PathOf("edited"), "trois chats\n");
  // As remplacer-cli prepares them: the copies of small files named at once,
  // a copy written over a file in place named after it all the same.
  ReplaceOptions options;
  options.among_many_files = true;
  std::vector<PreparedReplacement> prepared;
  for (const std::string& name : names) {
    prepared.push_back(PrepareReplaceInFile(PathOf(name), "chat", "chien", options));
  }
  // Another program's work after the edited file was read: it must survive.
  AppendTo(PathOf("edited"), "plus\n");
  // Two batches: the first is renamed at the second turn, while the second's
  // contents are flushed, and told done at the fourth.
  BatchFinisher finisher({});
  std::vector<FinishedReplacement> done;
  finisher.Add({&prepared[0], &prepared[1]}, done);
  EXPECT_TRUE(done.empty());
  finisher.Add({&prepared[2], &prepared[3]}, done);
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(ReadFile(PathOf("renamed")), "un chien\r\n") << "renamed at the second turn";
  finisher.Add({}, done);
  EXPECT_TRUE(done.empty());
  finisher.Add({}, done);
  ASSERT_EQ(done.size(), 2u);
  std::vector<FinishedReplacement> finished = done;
  finisher.Finish(done);
  ASSERT_EQ(done.size(), 2u);
  finished.insert(finished.end(), done.begin(), done.end());

  ASSERT_EQ(finished.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(finished[i].prepared, &prepared[i]);
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(finished[i].failure) << names[i];
  EXPECT_EQ(ReadFile(PathOf("renamed")), "un chien\r\n");
  EXPECT_EQ(ReadFile(PathOf("link")), "deux chiens\r\n");
  EXPECT_EQ(ReadFile(PathOf("unchanged")), "rien\r\n");
  EXPECT_TRUE(finished[2].outcome.unchanged);
  EXPECT_EQ(finished[0].outcome.replacements, 1u);
  ASSERT_TRUE(finished[3].failure);
  EXPECT_EQ(testing::FailureMessageOf([&] { std::rethrow_exception(finished[3].failure); }),
            "Impossible de remplacer le fichier \"" + PathOf("edited") +
                "\". Il a été modifié pendant le traitement");
  EXPECT_EQ(ReadFile(PathOf("edited")), "trois chats\nplus\n");
  EXPECT_EQ(Listing(),
            (std::vector<std::string>{"edited", "link", "linked", "renamed", "unchanged"}));
  // Every lock was let go: each file can be rewritten again at once.
  for (const std::string& name : names) ReplaceInFile(PathOf(name), "chien", "chat");
}

// The new file takes the old one's place by rename, and with it what its readers
// saw besides the content: a mode of its own on Unix, the hidden attribute on
// Windows.
TEST_F(RewriteContractTest, TheFileKeepsWhatItsReadersSeeBesidesItsContent) {
  const std::string file = PathOf("f.txt");
  WriteFile(file, "chat\n");
  ASSERT_TRUE(testing::GiveAccessOfItsOwn(file));
  const unsigned access = testing::AccessOf(file);
  const FileStatus before = StatusOf(file);
  ReplaceInFile(file, "chat", "chien");
  EXPECT_EQ(ReadFile(file), "chien\r\n");
  EXPECT_FALSE(SameFile(before, StatusOf(file))) << "a file alone is replaced by rename";
  EXPECT_EQ(testing::AccessOf(file), access);
  EXPECT_EQ(Listing(), std::vector<std::string>{"f.txt"});
}

// Every name of a hard link sees the new content: the file is written over in
// place, and stays the same file.
TEST_F(RewriteContractTest, EveryNameOfAHardLinkSeesTheNewContent) {
  WriteFile(PathOf("un"), "a\n");
  ASSERT_TRUE(testing::MakeHardLink(PathOf("un"), PathOf("deux")));
  const FileStatus before = StatusOf(PathOf("un"));
  ReplaceInFile(PathOf("un"), "a", "bcd");
  EXPECT_EQ(ReadFile(PathOf("deux")), "bcd\r\n");
  const FileStatus after = StatusOf(PathOf("un"));
  EXPECT_TRUE(SameFile(before, after));
  EXPECT_EQ(after.links, 2u);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"deux", "un"}));
}

// --backup keeps the old content beside the file, with what its readers saw
// of it and its time of last write: by rename the old file itself, in place a
// copy, and over an older backup of that name.
TEST_F(RewriteContractTest, TheBackupHoldsTheOldFileWithItsAccessAndTime) {
  // In whole seconds, which every system's file times hold exactly.
  const auto written = std::chrono::floor<std::chrono::seconds>(
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  for (bool in_place : {false, true}) {
    for (bool older_backup : {false, true}) {
      SCOPED_TRACE(std::string(in_place ? "in place" : "by rename") +
                   (older_backup ? ", over an older backup" : ""));
      const std::string file = PathOf("f.txt"), backup = PathOf("f.txt~");
      WriteFile(file, "un chat\n");
      ASSERT_TRUE(testing::GiveAccessOfItsOwn(file));
      std::filesystem::last_write_time(file, written);
      if (in_place) {
        ASSERT_TRUE(testing::MakeHardLink(file, PathOf("g.txt")));
      }
      if (older_backup) WriteFile(backup, "ancienne sauvegarde\n");
      const unsigned access = testing::AccessOf(file);
      const FileStatus before = StatusOf(file);
      ReplaceOptions options;
      options.backup_suffix = "~";
      EXPECT_EQ(ReplaceInFile(file, "chat", "chien", options).replacements, 1u);
      EXPECT_EQ(ReadFile(file), "un chien\r\n");
      EXPECT_EQ(ReadFile(backup), "un chat\n");
      EXPECT_EQ(testing::AccessOf(backup), access);
      EXPECT_EQ(std::filesystem::last_write_time(backup), written);
      if (in_place) {
        EXPECT_TRUE(SameFile(before, StatusOf(file))) << "written over in place";
        EXPECT_EQ(ReadFile(PathOf("g.txt")), "un chien\r\n");
        EXPECT_FALSE(SameFile(before, StatusOf(backup))) << "the backup is a copy";
      } else {
        EXPECT_TRUE(SameFile(before, StatusOf(backup))) << "the old file is the backup";
      }
      EXPECT_EQ(Listing(), in_place ? (std::vector<std::string>{"f.txt", "f.txt~", "g.txt"})
                                    : (std::vector<std::string>{"f.txt", "f.txt~"}));
      for (const char* name : {"f.txt~", "g.txt"}) std::filesystem::remove(PathOf(name));
    }
  }
}

// A backup is made only where the file is rewritten: not for a file left as
// it was, nor in a dry run.
TEST_F(RewriteContractTest, NothingRewrittenMakesNoBackup) {
  for (bool dry_run : {false, true}) {
    SCOPED_TRACE(dry_run ? "dry run" : "unchanged");
    WriteFile(PathOf("f.txt"), dry_run ? "chat\n" : "rien\r\n");
    ReplaceOptions options;
    options.backup_suffix = "~";
    options.dry_run = dry_run;
    ReplaceInFile(PathOf("f.txt"), "chat", "chien", options);
    EXPECT_EQ(Listing(), std::vector<std::string>{"f.txt"});
  }
}

// Where the backup's name is a folder's, nothing is written there, nor to the
// file: it fails untouched, the backup named, on either path.
TEST_F(RewriteContractTest, ABackupThatCannotBeMadeFailsTheFileUntouched) {
  std::filesystem::create_directory(PathOf("f.txt~"));
  WriteFile(PathOf("f.txt~/dedans"), "à garder\n");
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "by rename");
    const std::string file = PathOf("f.txt");
    WriteFile(file, "un chat\n");
    if (in_place) {
      ASSERT_TRUE(testing::MakeHardLink(file, PathOf("g.txt")));
    }
    const FileStatus before = StatusOf(file);
    ReplaceOptions options;
    options.backup_suffix = "~";
    const std::string message =
        testing::FailureMessageOf([&] { ReplaceInFile(file, "chat", "chien", options); });
    const std::string expected = "Impossible de garder l'ancien contenu du fichier \"" + file +
                                 "\" sous \"" + file + "~\". ";
    EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
    EXPECT_TRUE(Untouched(before, StatusOf(file)));
    EXPECT_EQ(ReadFile(file), "un chat\n");
    EXPECT_EQ(ReadFile(PathOf("f.txt~/dedans")), "à garder\n");
    EXPECT_EQ(Listing(), in_place ? (std::vector<std::string>{"f.txt", "f.txt~", "g.txt"})
                                  : (std::vector<std::string>{"f.txt", "f.txt~"}));
    std::filesystem::remove(PathOf("g.txt"));
  }
}

TEST_F(RewriteContractTest, AFileTheUserMayNotWriteIsRefusedBeforeAnythingIsWritten) {
  const std::string file = PathOf("f.txt");
  WriteFile(file, "a\n");
  const std::optional<std::string> message =
      testing::FailureWhileReadOnly(file, [&] { ReplaceInFile(file, "a", "b"); });
  if (!message) GTEST_SKIP() << "no read-only file can be made here";
  EXPECT_EQ(*message, "Impossible de créer le fichier \"" + file + "\". " +
                          SystemErrorText(testing::kAccessDenied));
  EXPECT_EQ(ReadFile(file), "a\n");
  EXPECT_EQ(Listing(), std::vector<std::string>{"f.txt"});
}

// A program that holds the file open to read it (a viewer, a tail) does not
// keep the rewrite from happening; on Windows, where no rename passes an open
// file, it is written over in place.
TEST_F(RewriteContractTest, AFileHeldOpenByAReaderIsStillRewritten) {
  const std::string file = PathOf("f.txt");
  WriteFile(file, "chat\n");
  {
    testing::HeldOpen reader(file);
    ASSERT_TRUE(reader.open());
    ReplaceInFile(file, "chat", "chien");
  }
  EXPECT_EQ(ReadFile(file), "chien\r\n");
  EXPECT_EQ(Listing(), std::vector<std::string>{"f.txt"});
}

// The overwrite in place fails part-way (as on a full disk): the file may be a
// mix, so the complete new content stays beside it, and the message names it.
TEST_F(RewriteContractTest, AFailedOverwriteKeepsTheNewContentAndNamesIt) {
  struct Case {
    const char* what;
    int lines;
    bool among_many_files;
  } cases[] = {
      {"more than one block of the copy", 60000, false},
      // Its copy would have been named from the start, were it not written over.
      {"a small file, as remplacer-cli prepares it", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = PathOf("f.txt");
    const std::string old_text = Lines(c.lines, "\n", 3, "chat");
    WriteFile(file, old_text);
    ASSERT_TRUE(testing::MakeHardLink(file, PathOf("g.txt")));
    ReplaceOptions options;
    options.among_many_files = c.among_many_files;
    SetOverwriteHookForTesting([] { return true; });
    const std::string message =
        testing::FailureMessageOf([&] { ReplaceInFile(file, "chat", "chien", options); });
    SetOverwriteHookForTesting(nullptr);

    std::vector<std::string> listing = Listing();
    std::vector<std::string> copies = testing::TakeRecoveryCopies(listing, "f.txt");
    ASSERT_EQ(copies.size(), 1u) << message;
    EXPECT_EQ(message, "Erreur d'écriture dans le flux. Le fichier \"" + file +
                           "\" est peut-être incomplet : son nouveau contenu complet est conservé "
                           "dans \"" +
                           PathOf(copies[0]) + "\"");
    uint64_t count = 0;
    EXPECT_TRUE(ReadFile(PathOf(copies[0])) ==
                reference::RewriteFile(old_text, "chat", "chien", CodePage::Windows1252(), count));
    EXPECT_EQ(listing, (std::vector<std::string>{"f.txt", "g.txt"}));
    for (const char* name : {"f.txt", "g.txt"}) std::filesystem::remove(PathOf(name));
    std::filesystem::remove(PathOf(copies[0]));
  }
}

// Another program appends to the file while it is being written over: what it
// appended is not cut off by the final change of size. On Windows it is kept
// out until the overwrite is done; elsewhere the overwrite stops and names the
// copy that holds the new content.
TEST_F(RewriteContractTest, LinesAppendedDuringTheOverwriteAreKept) {
  const std::string file = PathOf("f.txt");
  const std::string old_text = Lines(60000, "\n", 3, "chat");  // more than one block of the copy
  const std::string appended = "ligne ajoutée pendant la copie\n";
  WriteFile(file, old_text);
  ASSERT_TRUE(testing::MakeHardLink(file, PathOf("g.txt")));
  bool tried = false;
  bool appended_during_overwrite = false;
  SetOverwriteHookForTesting([&] {
    if (!tried) appended_during_overwrite = TryAppending(file, appended);
    tried = true;
    return false;
  });
  std::string message;  // empty when the rewrite succeeds
  try {
    ReplaceInFile(file, "chat", "chien");
  } catch (const Failure& failure) {
    message = failure.what();
  }
  SetOverwriteHookForTesting(nullptr);
  ASSERT_TRUE(tried) << "the overwrite was never reached";
  uint64_t count = 0;
  const std::string new_text =
      reference::RewriteFile(old_text, "chat", "chien", CodePage::Windows1252(), count);
  std::vector<std::string> listing = Listing();
  std::vector<std::string> copies = testing::TakeRecoveryCopies(listing, "f.txt");
  EXPECT_EQ(listing, (std::vector<std::string>{"f.txt", "g.txt"}));
  if (!testing::kOthersMayWriteDuringTheOverwrite) {
    EXPECT_FALSE(appended_during_overwrite) << "another program wrote during the overwrite";
    EXPECT_EQ(message, "");
    EXPECT_TRUE(ReadFile(file) == new_text);
    EXPECT_EQ(copies, std::vector<std::string>{});
    return;
  }
  ASSERT_TRUE(appended_during_overwrite);
  ASSERT_EQ(copies.size(), 1u) << message;
  EXPECT_EQ(message, "Impossible de remplacer le fichier \"" + file +
                         "\". Il a été modifié pendant le traitement. Le fichier \"" + file +
                         "\" est peut-être incomplet : son nouveau contenu complet est conservé "
                         "dans \"" +
                         PathOf(copies[0]) + "\"");
  const std::string now = ReadFile(file);
  ASSERT_GE(now.size(), appended.size());
  EXPECT_EQ(now.substr(now.size() - appended.size()), appended) << "the appended line was cut off";
  EXPECT_TRUE(ReadFile(PathOf(copies[0])) == new_text);
}

// Another program appends once the copy has made its last check: the line
// stays after the new content, whether that is shorter than the old (the file
// was cut before the copy), as long, or longer (on Windows no other program
// may write until the copy is done).
TEST_F(RewriteContractTest, ALineAppendedAfterTheCopysLastCheckIsKept) {
  struct Case {
    const char* what;
    const char* line_end;
    const char* replacement;
  } cases[] = {
      {"a shorter new content", "\r\n", "ch"},
      {"a new content as long as the old", "\r\n", "chot"},
      {"a longer new content", "\n", "chien"},
  };
  const std::string appended = "ligne ajoutée après la copie\n";
  const std::string file = PathOf("f.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string old_text = Lines(300, c.line_end, 3, "chat");
    const auto make_file = [&] {
      WriteFile(file, old_text);
      std::filesystem::remove(PathOf("g.txt"));
      return testing::MakeHardLink(file, PathOf("g.txt"));
    };
    // The hook's last call comes after the last check; a first rewrite of the
    // same file counts the calls.
    ASSERT_TRUE(make_file());
    int calls = 0;
    SetOverwriteHookForTesting([&] {
      ++calls;
      return false;
    });
    ReplaceInFile(file, "chat", c.replacement);
    ASSERT_GT(calls, 0) << "the overwrite was never reached";
    ASSERT_TRUE(make_file());
    int call = 0;
    bool appended_after_the_copy = false;
    SetOverwriteHookForTesting([&] {
      if (++call == calls) appended_after_the_copy = TryAppending(file, appended);
      return false;
    });
    std::string message;
    try {
      ReplaceInFile(file, "chat", c.replacement);
    } catch (const Failure& failure) {
      message = failure.what();
    }
    SetOverwriteHookForTesting(nullptr);
    uint64_t count = 0;
    const std::string new_text =
        reference::RewriteFile(old_text, "chat", c.replacement, CodePage::Windows1252(), count);
    EXPECT_EQ(message, "");
    EXPECT_EQ(appended_after_the_copy, testing::kOthersMayWriteDuringTheOverwrite);
    EXPECT_TRUE(ReadFile(file) == new_text + (appended_after_the_copy ? appended : ""))
        << "the appended line was cut off or written over";
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
  }
}

// A stop asked while the file is being written over waits until the file is
// whole: the rewrite finishes first.
TEST_F(RewriteContractTest, AStopDuringTheOverwriteWaitsUntilTheFileIsWhole) {
  const std::string file = PathOf("f.txt");
  const std::string old_text = Lines(60000, "\n", 3, "chat");
  WriteFile(file, old_text);
  ASSERT_TRUE(testing::MakeHardLink(file, PathOf("g.txt")));
  testing::StopRequest stop;
  bool heard_during_overwrite = false;
  SetOverwriteHookForTesting([&] {
    if (!stop.sent()) {
      stop.Send();
      // Long enough for a stop that is not held back to come through.
      heard_during_overwrite = stop.HeardWithin(std::chrono::milliseconds(200));
    }
    return false;
  });
  ReplaceInFile(file, "chat", "chien");
  SetOverwriteHookForTesting(nullptr);
  ASSERT_TRUE(stop.sent()) << "the overwrite was never reached";
  EXPECT_FALSE(heard_during_overwrite) << "the stop came through while the file was a mix";
  EXPECT_TRUE(stop.WaitUntilHeard()) << "the stop was lost";
  uint64_t count = 0;
  EXPECT_TRUE(ReadFile(file) ==
              reference::RewriteFile(old_text, "chat", "chien", CodePage::Windows1252(), count));
  EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
}

}  // namespace
}  // namespace remplacer
