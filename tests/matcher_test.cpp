#include "replace/matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "replace/candidate_filter.h"
#include "replace/text_reader.h"
#include "tests/fuzz/reference.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

TEST(ByteClassTest, TakesExactlyItsBytes) {
  const std::vector<std::vector<int>> sets = {
      {'x'}, {'x', 'X'}, {0xE9, 0xC9}, {0xFF, 0x9F}, {'I', 'i', 0xFD}, {0x80, 0x81, 0x82, 0x83}};
  for (const auto& set : sets) {
    bool members[256] = {};
    for (int byte : set) members[byte] = true;
    auto byte_class = ByteClass::Of(members);
    ASSERT_TRUE(byte_class.has_value()) << set.size();
    for (int byte = 0; byte < 256; ++byte)
      EXPECT_EQ(byte_class->Contains(static_cast<unsigned char>(byte)), members[byte]) << byte;
  }
  bool nine[256] = {};
  for (int byte : {1, 2, 4, 8, 16, 32, 64, 128, 3}) nine[byte] = true;
  EXPECT_FALSE(ByteClass::Of(nine).has_value());  // more than two patterns
}

// Each vector width gives the same places as a byte-by-byte look, whatever the
// range's length and where it starts.
TEST(CandidateFilterTest, FindsThePlacesOneByOneWouldFind) {
  std::mt19937 random(12);
  std::string text(600, ' ');
  for (char& c : text) c = "aAbB\xE9\xC9x"[random() % 7];
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  bool a[256] = {}, b[256] = {};
  a['a'] = a['A'] = true;
  b[0xE9] = b[0xC9] = b['b'] = true;  // two patterns
  const ByteClass first = *ByteClass::Of(a), second = *ByteClass::Of(b);
  for (bool avx2 : {false, true}) {
    if (avx2 && !CandidateFilter::HasAvx2()) continue;
    const CandidateFilter filter(0, first, 3, second, avx2);
    for (size_t from = 0; from < 70; ++from) {
      for (size_t last = from; last + 3 < text.size(); last += 1 + last % 7) {
        size_t expected = CandidateFilter::npos;
        for (size_t at = from; at <= last; ++at) {
          if (first.Contains(bytes[at]) && second.Contains(bytes[at + 3])) {
            expected = at;
            break;
          }
        }
        ASSERT_EQ(filter.Next(bytes, from, last), expected)
            << "avx2 " << avx2 << " from " << from << " last " << last;
      }
    }
  }
}

std::string RewriteInPieces(std::string_view text, std::string_view find,
                            std::string_view replacement, const CodePage& page, size_t piece) {
  Matcher matcher(find, replacement, page);
  testing::StringSource source(text, piece);
  TextReader reader(source, piece, matcher.min_piece());
  std::string result;
  StringSink sink(result);
  std::string_view offer;
  bool at_end = false;
  while (reader.Next(offer, at_end)) reader.Consume(matcher.Rewrite(offer, at_end, sink));
  return result;
}

struct PieceCase {
  const char* code_page;
  std::vector<std::string> alphabet;
  std::string find, replacement;
};

void PrintTo(const PieceCase& c, std::ostream* out) {
  *out << c.code_page << " " << ::testing::PrintToString(c.find);
}

class MatcherTest : public ::testing::TestWithParam<PieceCase> {};

// Cut anywhere, a text gives what the plain rule gives line by line.
TEST_P(MatcherTest, GivesThePlainRuleWhereverTheTextIsCut) {
  const PieceCase& c = GetParam();
  const CodePage& page = CodePage::Named(c.code_page);
  std::mt19937 random(20261215);
  for (int round = 0; round < 30; ++round) {
    std::string text;
    const size_t pieces = random() % 3 == 0 ? 2000 : random() % 100;
    for (size_t i = 0; i < pieces; ++i) text += c.alphabet[random() % c.alphabet.size()];
    std::string expected;
    uint64_t count = 0;
    for (size_t begin = 0; begin <= text.size();) {
      size_t end = std::min(text.find('\n', begin), text.size());
      expected += reference::ReplaceLine(std::string_view(text).substr(begin, end - begin), c.find,
                                         c.replacement, page, count);
      if (end < text.size()) expected += '\n';
      begin = end + 1;
    }
    for (size_t piece : {1, 2, 3, 5, 8, 13, 64, 1000}) {
      ASSERT_EQ(RewriteInPieces(text, c.find, c.replacement, page, piece), expected)
          << "piece " << piece << ", text " << ::testing::PrintToString(text);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, MatcherTest,
    ::testing::Values(
        // Words among their own letters, in runs long enough for vectors.
        PieceCase{"windows-1252",
                  {"e", "x", "t", "E", "X", "R", "n", " ", "extern", "EXTERN", "\n"},
                  "extern",
                  "EXTERNE"},
        PieceCase{"windows-1252",
                  {"\xFF", "\x9F", "a", "\xDF"},
                  "\xFF"
                  "a",
                  "y"},                                                               // ÿ Ÿ
        PieceCase{"windows-1254", {"i", "I", "\xFD", "\xDD", "a", "\n"}, "ia", "-"},  // ı İ
        PieceCase{"UTF-8", {"a", "A", "é", "É", "\xC3", "\xA9", "\x89", "€", "\n"}, "éA", "Ê"},
        // A match that ends inside a character: the search goes on from there.
        PieceCase{"UTF-8", {"a", "é", "ÿ", "\xC3", "\xC5", "\x89", "\xB8", "\n"}, "a\xC5", "<"},
        PieceCase{"UTF-8", {"a", "é", "É", "\xC3", "\x89", "\n"}, "éé", ""},  // no ASCII byte
        // Ÿ comes from ÿ, whose bytes both differ; € has no case, nor a known byte.
        PieceCase{"UTF-8", {"ÿ", "Ÿ", "a", "\xC5", "\xB8", "\xBF", "\n"}, "ÿa", "y"},
        PieceCase{"UTF-8", {"a", "€", "\xE2\x82", "\xAC", "é", "\n"}, "€€", "E"},
        PieceCase{"Shift_JIS", {"a", "A", "\x83\x41", "\x82\x81", "\x82", "\n"}, "a", "b"},
        PieceCase{"Shift_JIS", {"a", "\x82\x81", "\x82\x60", "\x82", "A", "\n"}, "a\x82", "!"},
        PieceCase{
            "Shift_JIS", {"a", "\x82\x81", "\x82\x60", "\x82", "\n"}, "\x82\x60\x82\x81", "x"}));

}  // namespace
}  // namespace remplacer
