// Each file-system call of a rewrite fails in turn, in a real remplacer-cli run
// with a preloaded library that makes the call fail. Whatever fails, the file
// holds its old content or the whole new one, nothing is left beside it, and the
// message says what went wrong.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/leftovers.h"
#include "tests/run_cli.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

const std::string kOldText = "extern a\nEXTERN b\r\nc";
const std::string kNewText =
    "EXTERNE a\r\nEXTERNE b\r\nc\r\n";  // longer: the in-place copy must grow the file

// kInPlace: the write failure, naming the copy that holds the new content.
enum class Message { kNone, kOpen, kCreate, kWrite, kInPlace };
enum class Content { kOld, kNew };

struct FaultPoint {
  const char* what;    // for the test's output
  bool hard_link;      // a second name forces the in-place copy
  std::string faults;  // "call:n:errno-or-short", comma-separated
  Content content;
  Message message;
  const char* error_text;  // the system's text for the errno, in C.UTF-8
  int leftovers = 0;       // temporary names that may remain (a failed clean-up)
  mode_t mode = 0;         // the file's mode, where the point needs one of its own
};

void PrintTo(const FaultPoint& point, std::ostream* out) { *out << point.what; }

std::string F(const char* call, int nth, int error) {
  return std::string(call) + ":" + std::to_string(nth) + ":" + std::to_string(error);
}
std::string Short(const char* call, int nth) {
  return std::string(call) + ":" + std::to_string(nth) + ":short";
}

class FaultInjectionTest : public testing::TempFolderTest,
                           public ::testing::WithParamInterface<FaultPoint> {};

TEST_P(FaultInjectionTest, LeavesOldOrNewContentAndSaysWhatFailed) {
  const FaultPoint& point = GetParam();
  const std::string file = PathOf("f.txt");
  WriteFile(file, kOldText);
  if (point.mode != 0) {
    ASSERT_EQ(chmod(file.c_str(), point.mode), 0);
  }
  std::vector<std::string> names = {"f.txt"};
  if (point.hard_link) {
    ASSERT_EQ(link(file.c_str(), PathOf("g.txt").c_str()), 0);
    names.push_back("g.txt");
  }
  const std::string trace = folder_ + ".trace";
  testing::CliSettings settings;
  settings.preload_faults = true;
  settings.environment = {"REMPLACER_FAULTS=" + point.faults, "REMPLACER_TRACE=" + trace};
  testing::CliRun run = testing::RunCli({"extern", "EXTERNE", file}, settings);
  std::string injected = ReadFile(trace);
  unlink(trace.c_str());

  // Every fault of the point was reached: otherwise the test proves nothing.
  size_t fault_count = std::count(point.faults.begin(), point.faults.end(), ',') + 1;
  EXPECT_EQ(static_cast<size_t>(std::count(injected.begin(), injected.end(), '!')), fault_count)
      << "calls seen:\n"
      << injected;

  std::string expected_error;
  switch (point.message) {
    case Message::kNone:
      break;
    case Message::kOpen:
      expected_error = "Impossible d'ouvrir le fichier \"" + file + "\". " + point.error_text;
      break;
    case Message::kCreate:
      expected_error = "Impossible de créer le fichier \"" + file + "\". " + point.error_text;
      break;
    case Message::kWrite:
      // The text does not name the file: the command line does.
      expected_error = "\"" + file + "\" : Erreur d'écriture dans le flux";
      break;
    case Message::kInPlace:
      break;  // checked below, with the copy it names
  }
  std::vector<std::string> listing = Listing();
  std::vector<std::string> temporary = testing::TakeTemporaryNames(listing);
  std::vector<std::string> copies = testing::TakeRecoveryCopies(listing, "f.txt");
  if (point.message == Message::kInPlace) {
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadFile(PathOf(copies[0])), kNewText);
    expected_error =
        "Erreur d'écriture dans le flux. Le fichier \"" + file +
        "\" est peut-être incomplet : son nouveau contenu complet est conservé dans \"" +
        PathOf(copies[0]) + "\"";
  } else {
    EXPECT_EQ(copies, std::vector<std::string>{});
  }
  if (point.message == Message::kNone) {
    EXPECT_EQ(run.status, 0);
    // Its LF break and its last line without one became CR LF: a run without
    // -v tells that once.
    EXPECT_EQ(run.err, point.content == Content::kOld
                           ? ""
                           : "remplacer-cli: les sauts de ligne LF ou CR de 1 fichier(s) sont "
                             "devenus CR LF ; l'option -k les garde tels quels\n");
  } else {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "remplacer-cli: " + expected_error + "\n");
  }
  const std::string& expected = point.content == Content::kOld ? kOldText : kNewText;
  EXPECT_EQ(ReadFile(file), expected);
  if (point.hard_link) {
    EXPECT_EQ(ReadFile(PathOf("g.txt")), expected);
  }

  EXPECT_EQ(listing, names);
  EXPECT_EQ(temporary.size(), static_cast<size_t>(point.leftovers));

  // Whatever was left, the next run goes through.
  testing::CliRun again = testing::RunCli({"chat", "chien", file});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadFile(file),
            point.content == Content::kOld ? "extern a\r\nEXTERN b\r\nc\r\n" : kNewText);
}

// A new content shorter than the old, written over in place: the file is cut
// to the new size before anything is copied, so a cut that fails leaves it
// old, and the message names the copy that holds the new content.
TEST_F(FaultInjectionTest, AFailedCutBeforeTheCopyLeavesTheOldContent) {
  const std::string file = PathOf("f.txt");
  const std::string new_text = "ex a\r\nex b\r\nc\r\n";
  ASSERT_LT(new_text.size(), kOldText.size());
  WriteFile(file, kOldText);
  ASSERT_EQ(link(file.c_str(), PathOf("g.txt").c_str()), 0);
  testing::CliSettings settings;
  settings.preload_faults = true;
  settings.environment = {"REMPLACER_FAULTS=" + F("ftruncate", 1, EIO)};
  testing::CliRun run = testing::RunCli({"extern", "ex", file}, settings);
  std::vector<std::string> listing = Listing();
  std::vector<std::string> copies = testing::TakeRecoveryCopies(listing, "f.txt");
  ASSERT_EQ(copies.size(), 1u) << run.err;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "remplacer-cli: Erreur d'écriture dans le flux. Le fichier \"" + file +
                         "\" est peut-être incomplet : son nouveau contenu complet est conservé "
                         "dans \"" +
                         PathOf(copies[0]) + "\"\n");
  EXPECT_EQ(ReadFile(file), kOldText);
  EXPECT_EQ(ReadFile(PathOf(copies[0])), new_text);
  EXPECT_EQ(listing, (std::vector<std::string>{"f.txt", "g.txt"}));
}

// A long content goes straight to the disk. A write there that the file
// system refuses goes through the cache instead; one that fails there too
// fails the rewrite, and the file keeps its old content.
TEST_F(FaultInjectionTest, AWriteStraightToDiskThatFailsGoesThroughTheCache) {
  const std::string file = PathOf("f.txt");
  std::string old_text;
  std::string new_text;
  while (old_text.size() < (65 << 20)) {
    old_text += "extern a\n";
    new_text += "EXTERNE a\r\n";
  }
  const struct {
    std::string faults;
    bool rewritten;
  } cases[] = {{F("pwrite", 1, EINVAL), true},
               {F("pwrite", 3, EINVAL), true},
               {F("pwrite", 1, EIO) + "," + F("pwrite", 2, ENOSPC), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    WriteFile(file, old_text);
    testing::CliSettings settings;
    settings.preload_faults = true;
    settings.environment = {"REMPLACER_FAULTS=" + c.faults};
    testing::CliRun run = testing::RunCli({"extern", "EXTERNE", file}, settings);
    EXPECT_EQ(run.status, c.rewritten ? 0 : 1) << run.err;
    EXPECT_TRUE(ReadFile(file) == (c.rewritten ? new_text : old_text));
    EXPECT_EQ(Listing(), std::vector<std::string>{"f.txt"});
  }
}

// Files are flushed together by a flush of their file system; where it
// fails, each is flushed on its own, and each still takes its new content.
TEST_F(FaultInjectionTest, AFailedFlushOfTheFileSystemFlushesEachFileOnItsOwn) {
  // Four files, begun together: in whatever batches they come, two owe one
  // flush (a batch's renames go with the contents of the batch two turns on).
  const std::vector<std::string> files = {PathOf("a.txt"), PathOf("b.txt"), PathOf("c.txt"),
                                          PathOf("d.txt")};
  for (const std::string& file : files) WriteFile(file, kOldText);
  testing::CliSettings settings;
  settings.preload_faults = true;
  const std::string trace = folder_ + ".trace";
  settings.environment = {"REMPLACER_FAULTS=" + F("syncfs", 1, EIO), "REMPLACER_TRACE=" + trace};
  std::vector<std::string> arguments = {"extern", "EXTERNE"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  testing::CliRun run = testing::RunCli(arguments, settings);
  const std::string injected = ReadFile(trace);
  unlink(trace.c_str());
  EXPECT_NE(injected.find('!'), std::string::npos) << "the flush was not reached:\n" << injected;
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string& file : files) EXPECT_EQ(ReadFile(file), kNewText);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
}

// A backup that cannot be made fails the file before anything of it is
// written: by rename where neither the link nor the copy can be made, or the
// older backup cannot be replaced; in place where the copy cannot be flushed.
TEST_F(FaultInjectionTest, ABackupThatCannotBeMadeLeavesTheFileAndTheOlderBackup) {
  const std::string file = PathOf("f.txt"), backup = PathOf("f.txt~");
  const struct {
    const char* what;
    bool hard_link;
    bool older_backup;
    std::string faults;
    const char* error_text;
  } cases[] = {
      {"no link, no copy", false, false, F("linkat", 1, EPERM) + "," + F("openat", 6, EACCES),
       "Permission denied"},
      {"the older backup stays", false, true, F("renameat", 1, EIO) + "," + F("renameat", 2, EIO),
       "Input/output error"},
      {"in place, the copy not flushed", true, false, F("fsync", 2, EIO), "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, kOldText);
    std::vector<std::string> names = {"f.txt"};
    if (c.hard_link) {
      ASSERT_EQ(link(file.c_str(), PathOf("g.txt").c_str()), 0);
      names.push_back("g.txt");
    }
    if (c.older_backup) {
      WriteFile(backup, "ancienne sauvegarde\n");
      names.insert(names.begin() + 1, "f.txt~");
    }
    testing::CliSettings settings;
    settings.preload_faults = true;
    settings.environment = {"REMPLACER_FAULTS=" + c.faults};
    testing::CliRun run = testing::RunCli({"--backup", "extern", "EXTERNE", file}, settings);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "remplacer-cli: Impossible de garder l'ancien contenu du fichier \"" + file +
                           "\" sous \"" + backup + "\". " + c.error_text + "\n");
    EXPECT_TRUE(ReadFile(file) == kOldText);
    if (c.older_backup) {
      EXPECT_EQ(ReadFile(backup), "ancienne sauvegarde\n");
    }
    EXPECT_EQ(Listing(), names);
    for (const char* name : {"g.txt", "f.txt~"}) unlink(PathOf(name).c_str());
  }
}

const char* const kAccess = "Permission denied";
const char* const kIo = "Input/output error";
const char* const kNoSpace = "No space left on device";
const char* const kNotPermitted = "Operation not permitted";

INSTANTIATE_TEST_SUITE_P(
    Rename, FaultInjectionTest,
    ::testing::Values(
        // The name is followed once, by the listing: the rewrite looks none of
        // it up again.
        FaultPoint{"following the name from its start", false, F("lookup", 1, EACCES),
                   Content::kOld, Message::kOpen, kAccess},
        FaultPoint{"following the name: a folder on the way", false, F("lookup", 3, EACCES),
                   Content::kOld, Message::kOpen, kAccess},
        FaultPoint{"looking at the file", false, F("fstatat", 1, EACCES), Content::kOld,
                   Message::kOpen, kAccess},
        FaultPoint{"opening for reading", false, F("openat", 1, EACCES), Content::kOld,
                   Message::kOpen, kAccess},
        FaultPoint{"status of the open file", false, F("fstat", 1, EIO), Content::kOld,
                   Message::kOpen, kIo},
        FaultPoint{"first read", false, F("pread", 1, EIO), Content::kOld, Message::kOpen, kIo},
        FaultPoint{"read at the end", false, F("pread", 2, EIO), Content::kOld, Message::kOpen,
                   kIo},
        FaultPoint{"interrupted read", false, F("pread", 1, EINTR), Content::kNew, Message::kNone,
                   ""},
        // openat 2 opens the file for writing, 3 its folder for the staging
        // file, 4 the staging file.
        FaultPoint{"opening for writing", false, F("openat", 2, EROFS), Content::kOld,
                   Message::kCreate, "Read-only file system"},
        FaultPoint{"folder not opened: staged elsewhere", false, F("openat", 3, EACCES),
                   Content::kNew, Message::kNone, ""},
        FaultPoint{"no anonymous file: a named one", false, F("openat", 4, EOPNOTSUPP),
                   Content::kNew, Message::kNone, ""},
        FaultPoint{"named file taken: another name", false,
                   F("openat", 4, EOPNOTSUPP) + "," + F("openat", 5, EEXIST), Content::kNew,
                   Message::kNone, ""},
        FaultPoint{"folder takes no file: staged elsewhere", false, F("openat", 4, EACCES),
                   Content::kNew, Message::kNone, ""},
        // openat 5 opens $TMPDIR, 6 the staging file there.
        FaultPoint{"neither the folder nor $TMPDIR takes a file: refused", false,
                   F("openat", 4, ENOSPC) + "," + F("openat", 6, ENOSPC), Content::kOld,
                   Message::kCreate, kNoSpace},
        // A file alone has no other file's room to wait for: as where the
        // folder takes no file. (Among many, it waits: ShortDiskTest.)
        FaultPoint{"no room in the folder, one file: staged elsewhere", false,
                   F("openat", 4, ENOSPC), Content::kNew, Message::kNone, ""},
        FaultPoint{"owner not transferable: copied in place", false, F("fchown", 1, EPERM),
                   Content::kNew, Message::kNone, ""},
        FaultPoint{"write, disk full", false, F("write", 1, ENOSPC), Content::kOld, Message::kWrite,
                   ""},
        FaultPoint{"write, device error", false, F("write", 1, EIO), Content::kOld, Message::kWrite,
                   ""},
        FaultPoint{"short write", false, Short("write", 1), Content::kNew, Message::kNone, ""},
        FaultPoint{"short write, then disk full", false,
                   Short("write", 1) + "," + F("write", 2, ENOSPC), Content::kOld, Message::kWrite,
                   ""},
        FaultPoint{"interrupted write", false, F("write", 1, EINTR), Content::kNew, Message::kNone,
                   ""},
        FaultPoint{"mode not carried over: copied in place", false, F("fchmod", 1, EPERM),
                   Content::kNew, Message::kNone, ""},
        // Given again only where writing took some of it back: a set-group-ID bit.
        FaultPoint{"mode given again at the end", false, F("fchmod", 2, EPERM), Content::kOld,
                   Message::kCreate, kNotPermitted, 0, 02644},
        // One file is flushed on its own: its content, then its folder.
        FaultPoint{"flushing the new content", false, F("fsync", 1, EIO), Content::kOld,
                   Message::kWrite, ""},
        FaultPoint{"link by descriptor refused: by /proc", false, F("linkat", 1, EPERM),
                   Content::kNew, Message::kNone, ""},
        FaultPoint{"no link at all", false, F("linkat", 1, EPERM) + "," + F("linkat", 2, EACCES),
                   Content::kOld, Message::kCreate, kAccess},
        FaultPoint{"temporary name taken", false, F("linkat", 1, EEXIST), Content::kNew,
                   Message::kNone, ""},
        FaultPoint{"link, disk full", false, F("linkat", 1, ENOSPC), Content::kOld,
                   Message::kCreate, kNoSpace},
        FaultPoint{"rename", false, F("renameat", 1, EACCES), Content::kOld, Message::kCreate,
                   kAccess},
        FaultPoint{"rename, a file mounted over its name: written in place", false,
                   F("renameat", 1, EBUSY), Content::kNew, Message::kNone, ""},
        FaultPoint{"rename, another file system: written in place", false, F("renameat", 1, EXDEV),
                   Content::kNew, Message::kNone, ""},
        FaultPoint{"rename and clean-up", false,
                   F("renameat", 1, EIO) + "," + F("unlinkat", 1, EIO), Content::kOld,
                   Message::kCreate, kIo, 1},
        FaultPoint{"flushing the folder after the rename", false, F("fsync", 2, EIO), Content::kNew,
                   Message::kNone, ""}));

INSTANTIATE_TEST_SUITE_P(
    InPlace, FaultInjectionTest,
    ::testing::Values(
        FaultPoint{"opening for writing", true, F("openat", 2, EACCES), Content::kOld,
                   Message::kCreate, kAccess},
        FaultPoint{"claiming room, disk full", true, F("fallocate", 1, ENOSPC), Content::kOld,
                   Message::kWrite, ""},
        FaultPoint{"claiming room, unsupported", true, F("fallocate", 1, EOPNOTSUPP), Content::kNew,
                   Message::kNone, ""},
        FaultPoint{"flushing the staged content", true, F("fsync", 1, EIO), Content::kOld,
                   Message::kWrite, ""},
        FaultPoint{"naming the copy", true, F("linkat", 1, EACCES), Content::kOld, Message::kCreate,
                   kAccess},
        FaultPoint{"flushing the copy's name", true, F("fsync", 2, EIO), Content::kOld,
                   Message::kWrite, ""},
        // From here the file is being overwritten: the copy stays, and the message names it.
        // The file's own reading takes the first two: its content, then its end.
        FaultPoint{"reading back the new content", true, F("pread", 3, EIO), Content::kOld,
                   Message::kInPlace, ""},
        FaultPoint{"first copy, disk full", true, F("pwrite", 1, ENOSPC), Content::kOld,
                   Message::kInPlace, ""},
        FaultPoint{"short copy", true, Short("pwrite", 1), Content::kNew, Message::kNone, ""},
        FaultPoint{"interrupted copy", true, F("pwrite", 1, EINTR), Content::kNew, Message::kNone,
                   ""},
        // Past this point the new content is whole; the failure is still told.
        FaultPoint{"flushing", true, F("fsync", 3, EIO), Content::kNew, Message::kInPlace, ""}));

// A file whose new content turns out to be its old one costs no staging file:
// on ext4 each new inode is a search of the inode tables, which many workers
// share. Counted through the fault library's trace, so Linux only.
class StagingFileTest : public testing::TempFolderTest {};

TEST_F(StagingFileTest, OnlyAFileThatChangesGetsOne) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string text, replacement;
    size_t staging_files;
  };
  const Case cases[] = {
      {"no match, breaks kept", {"-k"}, "rien\nde neuf", "EXTERNE", 0},
      {"no match, CR LF already", {}, "rien\r\nde neuf\r\n", "EXTERNE", 0},
      {"a word replaced by itself", {}, "extern\r\n", "extern", 0},
      {"no match, LF becoming CR LF", {}, "rien\n", "EXTERNE", 1},
      {"a match", {"-k"}, "un extern\n", "EXTERNE", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = PathOf("f.txt");
    WriteFile(file, c.text);
    const std::string trace = folder_ + ".trace";
    testing::CliSettings settings;
    settings.preload_faults = true;
    settings.environment = {"REMPLACER_TRACE=" + trace};
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"extern", c.replacement, file});
    const testing::CliRun run = testing::RunCli(arguments, settings);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string calls = ReadFile(trace);
    unlink(trace.c_str());
    size_t made = 0;
    for (size_t at = 0; (at = calls.find("tmpfile\n", at)) != std::string::npos; ++at) ++made;
    EXPECT_EQ(made, c.staging_files) << calls;
  }
}

// A staging file's name is drawn from the system's random source, each one
// afresh: a generator seeded once gave names that another user predicted from
// earlier ones, and planted. With that source made known, so is the name.
TEST_F(StagingFileTest, EachNameIsDrawnFromTheSystem) {
  struct Case {
    const char* what;
    bool hard_link;  // rewritten in place, through a copy named beside it
    std::string name;
  };
  const Case cases[] = {
      {"renamed over the file", false, ".remplacer-babababababababa.tmp"},
      {"copied over the file", true, "f.txt.remplacer-nouveau-babababa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(PathOf("f.txt"), "extern\n");
    if (c.hard_link) {
      ASSERT_EQ(link(PathOf("f.txt").c_str(), PathOf("g.txt").c_str()), 0);
    }
    const std::string trace = folder_ + ".trace";
    testing::CliSettings settings;
    settings.preload_faults = true;
    settings.environment = {"REMPLACER_TRACE=" + trace, "REMPLACER_RANDOM_BYTE=171"};  // ab
    const testing::CliRun run = testing::RunCli({"extern", "EXTERNE", PathOf("f.txt")}, settings);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string calls = ReadFile(trace);
    unlink(trace.c_str());
    EXPECT_NE(calls.find("name " + c.name + "\n"), std::string::npos) << calls;
    EXPECT_EQ(ReadFile(PathOf("f.txt")), "EXTERNE\r\n");
    unlink(PathOf("g.txt").c_str());
  }
}

}  // namespace
}  // namespace remplacer
