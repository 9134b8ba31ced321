/*
 * Checks how files are split into lines and written back, both through the line helpers and
 * through ReplaceInFile. Each table row is run twice: once with breaks normalised to CR LF, once
 * with every break kept. Searching for an empty text replaces nothing, which shows what a rewrite
 * does to the breaks alone. Separate tests cover a missing file and a missing folder.
 */
#include "tests/replace_testing/line_file.h"

#include <unistd.h>

#include <algorithm>

#include "replace/replace_in_file.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// The bytes of a file, the lines read from them, and the bytes expected once those lines are
// written with CR LF.
struct Case {
  std::string bytes;
  LineList lines;
  std::string written;
};

// GoogleTest calls this to describe a failing row; the escaped bytes make its breaks visible.
void PrintTo(const Case& c, std::ostream* out) { *out << ::testing::PrintToString(c.bytes); }

class LineFileTest : public testing::TempFolderTest, public ::testing::WithParamInterface<Case> {};

TEST_P(LineFileTest, ReadsLinesAndWritesThemBackWithCrLf) {
  const Case& c = GetParam();
  WriteFile(PathOf("in.txt"), c.bytes);
  EXPECT_EQ(ReadLines(PathOf("in.txt")), c.lines);
  WriteLines(PathOf("out.txt"), c.lines);
  // The last line gets a CR LF even if the input had none: "a\nb" becomes "a\r\nb\r\n". An empty
  // list of lines gives an empty file.
  EXPECT_EQ(ReadFile(PathOf("out.txt")), c.written);
  // Replacing nothing still rewrites the file the same way.
  ReplaceInFile(PathOf("in.txt"), "", "x");
  EXPECT_EQ(ReadFile(PathOf("in.txt")), c.written);
}

TEST_P(LineFileTest, KeepingLineBreaksLeavesEachBreakAsItWas) {
  const Case& c = GetParam();
  ReplaceOptions options;
  options.keep_line_breaks = true;
  WriteFile(PathOf("in.txt"), c.bytes);
  // With breaks kept and nothing replaced, the result must be reported as unchanged and not merely
  // hold the same bytes.
  EXPECT_TRUE(ReplaceInFile(PathOf("in.txt"), "", "x", options).unchanged);
  EXPECT_EQ(ReadFile(PathOf("in.txt")), c.bytes);
  // Replacements happen between the breaks, which stay where and what they were.
  const std::string content = "A" + c.bytes + "a";
  // The expected text is built byte by byte, without the library. For the row "a\nb" the content
  // is "Aa\nba", which becomes "xyxy\nbxy" with 3 replacements, as A matches too.
  std::string expected;
  for (char byte : content)
    expected += byte == 'a' || byte == 'A' ? std::string("xy") : std::string(1, byte);
  WriteFile(PathOf("in.txt"), content);
  EXPECT_EQ(ReplaceInFile(PathOf("in.txt"), "a", "xy", options).replacements,
            static_cast<uint64_t>(std::count_if(content.begin(), content.end(), [](char byte) {
              return byte == 'a' || byte == 'A';
            })));
  EXPECT_EQ(ReadFile(PathOf("in.txt")), expected);
}

// A CR followed by LF is one break, but LF followed by CR is two: "a\n\rb" has an empty line in
// the middle. In "a\r\r\nb" the first CR stands alone and the second pairs with the LF. The last
// row shows that a byte order mark and bytes that are not valid UTF-8 pass through untouched.
INSTANTIATE_TEST_SUITE_P(Breaks, LineFileTest,
                         ::testing::Values(Case{"a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
                                           Case{"a\nb", {"a", "b"}, "a\r\nb\r\n"},
                                           Case{"a\rb", {"a", "b"}, "a\r\nb\r\n"},
                                           Case{"a\n\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
                                           Case{"\r\n", {""}, "\r\n"}, Case{"\r", {""}, "\r\n"},
                                           Case{"\n\n", {"", ""}, "\r\n\r\n"}, Case{"", {}, ""},
                                           Case{"a\r\n\r\n", {"a", ""}, "a\r\n\r\n"},
                                           Case{"a\r\r\nb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
                                           Case{"\xEF\xBB\xBF\xE9\x80\xFF\n\x7F",
                                                {"\xEF\xBB\xBF\xE9\x80\xFF", "\x7F"},
                                                "\xEF\xBB\xBF\xE9\x80\xFF\r\n\x7F\r\n"}));

class LineFileFailureTest : public testing::TempFolderTest {};

TEST_F(LineFileFailureTest, ReadingAMissingFileNamesItsAbsolutePath) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  // The relative path below is resolved from the current folder, so the process moves to the
  // temporary one first.
  ASSERT_EQ(chdir(folder_.c_str()), 0);
  EXPECT_EQ(testing::FailureMessageOf([] { ReadLines("sous/../absent.txt"); }),
            "Impossible d'ouvrir le fichier \"" + PathOf("absent.txt") + "\". " +
                testing::MissingFileText());
  // The current folder belongs to the whole process, so later tests need it put back.
  ASSERT_EQ(chdir(saved), 0);
}

TEST_F(LineFileFailureTest, WritingMakesANewFileButNotAMissingFolder) {
  WriteLines(PathOf("nouveau.txt"), {"un", "deux"});
  EXPECT_EQ(ReadFile(PathOf("nouveau.txt")), "un\r\ndeux\r\n");
  EXPECT_EQ(testing::FailureMessageOf([this] { WriteLines(PathOf("absent/f.txt"), {"x"}); }),
            "Impossible de créer le fichier \"" + PathOf("absent/f.txt") + "\". " +
                testing::MissingFolderText());
}

}  // namespace
}  // namespace remplacer
