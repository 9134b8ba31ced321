#include "replace/replace_in_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "replace/messages/failure.h"
#include "tests/replace_testing/line_file.h"
#include "tests/replace_testing/read_size.h"
#include "tests/replace_testing/replace_all_ignore_case.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class ReplaceInFileTest : public testing::TempFolderTest {};

TEST_F(ReplaceInFileTest, ReplacesEveryCaseOnEveryLine) {
  WriteFile(PathOf("f.txt"), "extern int a;\nExTeRn int b;\n\nstatic EXTERN\n");
  ReplaceOutcome outcome = ReplaceInFile(PathOf("f.txt"), "extern", "EXTERN");
  EXPECT_EQ(ReadFile(PathOf("f.txt")), "EXTERN int a;\r\nEXTERN int b;\r\n\r\nstatic EXTERN\r\n");
  EXPECT_EQ(outcome.replacements, 3u);
  EXPECT_FALSE(outcome.cancelled);
}

TEST_F(ReplaceInFileTest, EachCallReplacesAgain) {
  WriteFile(PathOf("f.txt"), "EXTERN");
  ReplaceInFile(PathOf("f.txt"), "EXTERN", "EXTERNE");
  EXPECT_EQ(ReadFile(PathOf("f.txt")), "EXTERNE\r\n");
  ReplaceInFile(PathOf("f.txt"), "EXTERN", "EXTERNE");
  EXPECT_EQ(ReadFile(PathOf("f.txt")), "EXTERNEE\r\n");
}

// With the breaks kept, a word replaced by nothing at the end can leave a new
// content that is the start of the old one: it must be written whole, not
// taken for "unchanged" nor for empty.
TEST_F(ReplaceInFileTest, ANewContentThatIsTheStartOfTheOldIsWrittenWhole) {
  const std::pair<std::string, std::string> cases[] = {{"ab extern", "ab "},
                                                       {"x\nextern", "x\n"},
                                                       {"extern", ""},
                                                       {"un\r\ndeux extern", "un\r\ndeux "}};
  for (size_t read_size : {size_t{2}, size_t{1} << 20}) {
    for (const auto& [old_text, new_text] : cases) {
      SCOPED_TRACE(::testing::PrintToString(old_text) + ", read size " + std::to_string(read_size));
      WriteFile(PathOf("f.txt"), old_text);
      ReplaceOptions options;
      options.keep_line_breaks = true;
      SetReadSize(options, read_size);
      const ReplaceOutcome outcome = ReplaceInFile(PathOf("f.txt"), "extern", "", options);
      EXPECT_EQ(ReadFile(PathOf("f.txt")), new_text);
      EXPECT_FALSE(outcome.unchanged);
    }
  }
}

// A long content is written past the system's cache, in full blocks and a
// last short one, where the system allows it.
TEST_F(ReplaceInFileTest, ALongFileIsRewrittenWhole) {
  std::string old_text;
  std::string new_text;
  for (int i = 0; old_text.size() < (65 << 20) + 3; ++i) {
    old_text += i % 7 == 0 ? "extern " + std::to_string(i) + "\n" : "int x;\n";
    new_text += i % 7 == 0 ? "EXTERNE " + std::to_string(i) + "\r\n" : "int x;\r\n";
  }
  WriteFile(PathOf("f.txt"), old_text);
  ReplaceInFile(PathOf("f.txt"), "extern", "EXTERNE");
  EXPECT_TRUE(ReadFile(PathOf("f.txt")) == new_text);
}

TEST_F(ReplaceInFileTest, DryRunCountsAndWritesNothing) {
  WriteFile(PathOf("f.txt"), "a A\na");
  struct stat before {};
  ASSERT_EQ(stat(PathOf("f.txt").c_str(), &before), 0);
  ReplaceOptions options;
  options.dry_run = true;
  EXPECT_EQ(ReplaceInFile(PathOf("f.txt"), "a", "b", options).replacements, 3u);
  struct stat after {};
  ASSERT_EQ(stat(PathOf("f.txt").c_str(), &after), 0);
  EXPECT_EQ(ReadFile(PathOf("f.txt")), "a A\na");
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(ReplaceInFileTest, ReportsProgressAndCancelsWithTheFileUntouched) {
  std::string content(100000, 'a');
  WriteFile(PathOf("f.txt"), content);
  std::vector<uint64_t> seen;
  ReplaceOptions options;
  SetReadSize(options, 4096);
  options.progress = [&seen](uint64_t done, uint64_t total) {
    EXPECT_EQ(total, 100000u);
    seen.push_back(done);
  };
  ReplaceInFile(PathOf("f.txt"), "a", "b", options);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100000u);

  WriteFile(PathOf("f.txt"), content);
  int asked = 0;
  options.progress = nullptr;
  options.cancelled = [&asked] { return ++asked == 3; };
  EXPECT_TRUE(ReplaceInFile(PathOf("f.txt"), "a", "b", options).cancelled);
  EXPECT_EQ(ReadFile(PathOf("f.txt")), content);
  EXPECT_EQ(Listing(), std::vector<std::string>{"f.txt"});
}

TEST_F(ReplaceInFileTest, AnnouncesTheCommitOnceWithTheWholeFileReadAndTheOriginalIntact) {
  const std::string content(100000, 'a');
  WriteFile(PathOf("f.txt"), content);
  ReplaceOptions options;
  SetReadSize(options, 4096);
  uint64_t read_when_committing = 0;
  uint64_t last_read = 0;
  int announced = 0;
  options.progress = [&last_read](uint64_t done, uint64_t) { last_read = done; };
  options.committing = [&] {
    ++announced;
    read_when_committing = last_read;
    EXPECT_EQ(ReadFile(PathOf("f.txt")), content) << "committed before the announcement";
  };
  ReplaceInFile(PathOf("f.txt"), "a", "b", options);
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(read_when_committing, content.size());
  EXPECT_EQ(ReadFile(PathOf("f.txt")), std::string(100000, 'b') + "\r\n");

  // Nothing is committed by a dry run or a cancelled command.
  options.dry_run = true;
  ReplaceInFile(PathOf("f.txt"), "b", "c", options);
  options.dry_run = false;
  options.cancelled = [] { return true; };
  EXPECT_TRUE(ReplaceInFile(PathOf("f.txt"), "b", "c", options).cancelled);
  EXPECT_EQ(announced, 1);
}

// The file path, which reads in blocks and may see a line in pieces, must give
// the same bytes as reading all lines, replacing in each, and writing them out.
struct StreamCase {
  const char* code_page;
  std::vector<std::string> alphabet;
  std::string find, replacement;
};

void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.code_page << " " << ::testing::PrintToString(c.find);
}

class StreamingTest : public testing::TempFolderTest,
                      public ::testing::WithParamInterface<StreamCase> {};

// What the rule gives when every break stays as it was: the replacement on each
// run of bytes between breaks, the breaks copied.
std::string KeptBreaksExpected(const std::string& content, const StreamCase& c,
                               const CodePage& page) {
  std::string expected;
  size_t start = 0;
  for (size_t i = 0; i <= content.size(); ++i) {
    if (i < content.size() && content[i] != '\r' && content[i] != '\n') continue;
    expected += ReplaceAllIgnoreCase(content.substr(start, i - start), c.find, c.replacement, page);
    if (i < content.size()) expected += content[i];
    start = i + 1;
  }
  return expected;
}

TEST_P(StreamingTest, MatchesTheLineByLineResult) {
  const StreamCase& c = GetParam();
  const CodePage& page = CodePage::Named(c.code_page);
  std::mt19937 random(20261215);
  // One memory for every file, as a run over many files lends it: files of all
  // sizes come one after another through the same buffers.
  ReplaceMemory memory;
  for (int round = 0; round < 40; ++round) {
    std::string content;
    size_t pieces = random() % 3 == 0 ? 3000 : random() % 200;  // some lines longer than a buffer
    for (size_t i = 0; i < pieces; ++i) content += c.alphabet[random() % c.alphabet.size()];
    std::string expected;
    WriteFile(PathOf("f.txt"), content);
    for (const std::string& line : ReadLines(PathOf("f.txt")))
      expected += ReplaceAllIgnoreCase(line, c.find, c.replacement, page) + "\r\n";
    const std::string kept = KeptBreaksExpected(content, c, page);
    for (size_t read_size : {1, 2, 3, 5, 7, 64, 1000}) {
      for (bool keep_line_breaks : {false, true}) {
        WriteFile(PathOf("f.txt"), content);
        ReplaceOptions options;
        options.code_page = &page;
        SetReadSize(options, read_size);
        options.keep_line_breaks = keep_line_breaks;
        options.memory = &memory;
        ReplaceOutcome outcome = ReplaceInFile(PathOf("f.txt"), c.find, c.replacement, options);
        const std::string& wanted = keep_line_breaks ? kept : expected;
        ASSERT_EQ(ReadFile(PathOf("f.txt")), wanted)
            << "read size " << read_size << (keep_line_breaks ? ", breaks kept" : "")
            << ", content " << ::testing::PrintToString(content);
        EXPECT_EQ(outcome.unchanged, wanted == content);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, StreamingTest,
    ::testing::Values(
        StreamCase{
            "windows-1252", {"a", "A", "aa", "\xE9", "\xC9", "x", "\r", "\n", "\r\n"}, "aA", "<>"},
        StreamCase{"windows-1252",
                   {"a", "A", "\xE9", "\r", "\n"},
                   "\xC9"
                   "a\xE9",
                   ""},
        StreamCase{"windows-1252", {"a", "b", "\r", "\n"}, "a", "aa"},
        StreamCase{"UTF-8", {"a", "é", "É", "\xC3", "\xA9", "\x89", "€", "\r", "\n"}, "éA", "Ê"},
        // A find text whose two bytes also come alone in the text.
        StreamCase{"UTF-8", {"a", "é", "\xC3", "\x89", "\r\n"}, "\xC3\x89", "-"},
        StreamCase{"Shift_JIS",
                   {"a", "A", "\x82\x81", "\x82\x60", "\x83\x41", "\x82", "\r", "\n"},
                   "\x82\x60"
                   "a",
                   "\x93\xFA"},
        StreamCase{"Shift_JIS", {"a", "\x83\x41", "\x83\x5C", "\\", "\n"}, "A", "b"}));

}  // namespace
}  // namespace remplacer
