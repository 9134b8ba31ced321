#include "replace/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace remplacer {
namespace {

// The lines the splitter finds in `pieces` fed one after the other.
std::vector<std::string> LinesOf(const std::vector<std::string_view>& pieces) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  std::string line;
  auto on_text = [&line](std::string_view text) { line += text; };
  auto on_break = [&lines, &line] {
    lines.push_back(line);
    line.clear();
  };
  for (std::string_view piece : pieces) splitter.Feed(piece, on_text, on_break);
  splitter.Finish(on_break);
  return lines;
}

struct SplitCase {
  std::string text;
  std::vector<std::string> lines;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.text); }

class LineSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitterTest, FindsTheSameLinesWhereverTheTextIsCut) {
  const SplitCase& c = GetParam();
  const std::string_view text = c.text;
  EXPECT_EQ(LinesOf({text}), c.lines);
  for (size_t cut = 0; cut <= text.size(); ++cut)
    EXPECT_EQ(LinesOf({text.substr(0, cut), text.substr(cut)}), c.lines) << "cut at " << cut;
  std::vector<std::string_view> bytes;
  for (size_t at = 0; at < text.size(); ++at) bytes.push_back(text.substr(at, 1));
  EXPECT_EQ(LinesOf(bytes), c.lines) << "one byte at a time";
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, LineSplitterTest,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{"ab\r\ncd", {"ab", "cd"}},
                      SplitCase{"ab\rcd", {"ab", "cd"}}, SplitCase{"ab\ncd", {"ab", "cd"}},
                      SplitCase{"ab\r\n", {"ab"}}, SplitCase{"\r\n", {""}}, SplitCase{"\r", {""}},
                      SplitCase{"\n", {""}}, SplitCase{"\r\r\n", {"", ""}},
                      SplitCase{"\n\r", {"", ""}}, SplitCase{"\r\n\r\n", {"", ""}},
                      SplitCase{"a\r\n\rb\n\nc\r", {"a", "", "b", "", "c"}}));

}  // namespace
}  // namespace remplacer
