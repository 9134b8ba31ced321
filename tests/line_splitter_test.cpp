#include "replace/text/line_splitter.h"

#include <gtest/gtest.h>

#include <random>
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

// `pieces` written one after the other by CopyWithCrLf, then by Feed with CR LF
// for each break; each with the break Finish adds.
std::pair<std::string, std::string> CopiedWithCrLf(const std::vector<std::string_view>& pieces) {
  LineSplitter fast;
  LineSplitter plain;
  std::string fast_out;
  std::string plain_out;
  auto on_text = [&plain_out](std::string_view text) { plain_out += text; };
  auto on_break = [&plain_out] { plain_out += "\r\n"; };
  for (std::string_view piece : pieces) {
    std::string room(2 * piece.size() + LineSplitter::kCrLfSlack, '?');
    char* end = fast.CopyWithCrLf(piece, room.data());
    fast_out.append(room.data(), end);
    plain.Feed(piece, on_text, on_break);
  }
  fast.Finish([&fast_out] { fast_out += "\r\n"; });
  plain.Finish(on_break);
  return {fast_out, plain_out};
}

// Texts long enough for blocks, with every kind of break at every place in
// them: at a block's first and last byte, a CR LF across two blocks, runs of
// breaks, blocks of one kind of break beside blocks of another, and none at all.
TEST(LineSplitterCopyTest, WritesWhatFeedWritesWithCrLfBreaks) {
  std::mt19937 random(7);
  const std::string_view breaks[] = {"\r\n", "\r", "\n"};
  // How often each break comes, by text: one kind alone, CR LF with a lone
  // break now and then, or all alike.
  const std::vector<std::vector<int>> mixes = {{1, 0, 0},  {0, 1, 0}, {0, 0, 1},
                                               {20, 1, 1}, {1, 1, 1}, {0, 1, 1}};
  auto expect_the_same = [](const std::string& text, size_t cut) {
    const std::string_view whole = text;
    for (const auto& pieces :
         {std::vector<std::string_view>{whole},
          std::vector<std::string_view>{whole.substr(0, cut), whole.substr(cut)}}) {
      auto [fast, plain] = CopiedWithCrLf(pieces);
      ASSERT_EQ(fast, plain) << ::testing::PrintToString(text) << " cut at " << cut;
    }
  };
  // A lone CR ending a block of 16, a block of CR LFs, and a lone LF first in
  // the block after: that LF belongs to no CR.
  const std::string x(20, 'x');
  expect_the_same(x.substr(0, 15) + "\r" + x.substr(0, 13) + "\r\nx" + "\n" + x, 0);
  for (int round = 0; round < 5000; ++round) {
    const std::vector<int>& mix = mixes[random() % mixes.size()];
    std::discrete_distribution<int> which_break(mix.begin(), mix.end());
    const size_t longest_line = 1 + random() % 20;
    const size_t length = random() % 160;
    std::string text;
    while (text.size() < length) {
      text.append(random() % longest_line, 'x');
      text += breaks[which_break(random)];
    }
    expect_the_same(text, random() % (text.size() + 1));
  }
}

}  // namespace
}  // namespace remplacer
