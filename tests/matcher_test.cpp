#include "replace/text/matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "replace/text/candidate_filter.h"
#include "replace/text/text_reader.h"
#include "tests/fuzz/reference.h"
#include "tests/replace_testing/replace_all_ignore_case.h"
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
                            std::string_view replacement, const CodePage& page, size_t piece,
                            MatchRule rule = MatchRule::kAnywhere) {
  Matcher matcher(find, replacement, page, rule);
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
  MatchRule rule = MatchRule::kAnywhere;
};

void PrintTo(const PieceCase& c, std::ostream* out) {
  *out << c.code_page << " " << ::testing::PrintToString(c.find)
       << (c.rule == MatchRule::kWholeWord ? " whole words" : "");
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
                                         c.replacement, page, count, c.rule);
      if (end < text.size()) expected += '\n';
      begin = end + 1;
    }
    for (size_t piece : {1, 2, 3, 5, 8, 13, 64, 1000}) {
      ASSERT_EQ(RewriteInPieces(text, c.find, c.replacement, page, piece, c.rule), expected)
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
            "Shift_JIS", {"a", "\x82\x81", "\x82\x60", "\x82", "\n"}, "\x82\x60\x82\x81", "x"},
        // Whole words: letters, digits, "_" and others beside the find text, on
        // both ways of searching, with matches that end inside a character.
        PieceCase{"windows-1252",
                  {"extern", "EXTERN", "e", "n", "_", "7", "\xC4", "\xB7", "-", " ", "\r", "\n"},
                  "extern",
                  "EXTERNE",
                  MatchRule::kWholeWord},
        PieceCase{
            "UTF-8",
            {"extern", "Extern", "n", "é", "·", "-", "_", "7", "中", "€", "\xC3", "\xA9", "\n"},
            "extern",
            "x",
            MatchRule::kWholeWord},
        PieceCase{"UTF-8",
                  {"a", "é", "ÿ", "-", "\xC3", "\xC5", "\x89", "\xB8", "\n"},
                  "a\xC5",
                  "<",
                  MatchRule::kWholeWord},
        PieceCase{"UTF-8",
                  {"€", "a", "é", "_", "-", "\xE2\x82", "\xAC", "\n"},
                  "€",
                  "E",
                  MatchRule::kWholeWord},
        PieceCase{"Shift_JIS",
                  {"a", "A", "\x82\x60", "\x81\x45", "\xB1", "\x82", "-", "\n"},
                  "a",
                  "b",
                  MatchRule::kWholeWord},
        // ・ (81 45) is no word's: a match of its first byte stands, and the
        // search goes on at its second, "E" when alone.
        PieceCase{"Shift_JIS",
                  {"a", "\x81\x45", "\x82\x60", "\x81", "E", "-", "\n"},
                  "\x81",
                  "!",
                  MatchRule::kWholeWord},
        PieceCase{"Shift_JIS",
                  {"a", "\x82\x81", "\x82\x60", "\x81\x45", "\x82", "\n"},
                  "\x82\x60\x82\x81",
                  "x",
                  MatchRule::kWholeWord}));

struct WordCase {
  const char* code_page;
  std::string text, expected;  // "mot" replaced by "X" as a whole word
};

// The characters beside a match decide, decoded in the page; each text is also
// cut at every place, so that the one before a match lies in an earlier piece.
TEST(MatcherWholeWordTest, TakesOnlyWordsStandingAlone) {
  const WordCase cases[] = {
      {"UTF-8", "mot", "X"},  // the text's start and end
      {"UTF-8", "émot moté", "émot moté"},
      {"UTF-8", "·mot -mot- €mot (mot)", "·X -X- €X (X)"},
      {"UTF-8", "_mot mot_ 7mot mot7", "_mot mot_ 7mot mot7"},
      {"UTF-8", "жmot 中mot mot٣", "жmot 中mot mot٣"},  // U+0663, a digit
      {"UTF-8", "a\nmot\r\nmot\rb", "a\nX\r\nX\rb"},
      {"UTF-8", "\xC3mot", "\xC3X"},  // a byte that is no character
      // A place turned down is passed by one character, as any other.
      {"UTF-8", "MOTmot mot", "MOTmot X"},
      {"windows-1252", "\xC4mot \xB7mot mot\xE9 \xD7mot",
       "\xC4mot \xB7X mot\xE9 \xD7X"},  // Ä · é ×
      // Shift_JIS: Ａ (82 60) is a letter whose second byte alone would be none;
      // ・ (81 45) is none, though its second byte alone is "E".
      {"Shift_JIS", "\x82\x60mot \x81\x45mot", "\x82\x60mot \x81\x45X"},
      {"Shift_JIS", "\x82\x82\x81\x45mot mot\x81\x45", "\x82\x82\x81\x45X X\x81\x45"},
      {"Shift_JIS", "mot\x82\x60 \xB1mot", "mot\x82\x60 \xB1mot"},  // ｱ, a letter of one byte
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(std::string(c.code_page) + " " + ::testing::PrintToString(c.text));
    const CodePage& page = CodePage::Named(c.code_page);
    EXPECT_EQ(ReplaceAllIgnoreCase(c.text, "mot", "X", page, MatchRule::kWholeWord), c.expected);
    for (size_t piece = 1; piece <= 24; ++piece) {
      EXPECT_EQ(RewriteInPieces(c.text, "mot", "X", page, piece, MatchRule::kWholeWord), c.expected)
          << "piece " << piece;
    }
  }
}

}  // namespace
}  // namespace remplacer
