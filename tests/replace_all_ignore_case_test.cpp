#include "tests/replace_testing/replace_all_ignore_case.h"

#include <gtest/gtest.h>

namespace remplacer {
namespace {

struct Case {
  const char* code_page;
  std::string line, find, replacement, expected;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.code_page << " " << ::testing::PrintToString(c.line) << " "
       << ::testing::PrintToString(c.find);
}

class ReplaceAllIgnoreCaseTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReplaceAllIgnoreCaseTest, GivesTheExpectedLine) {
  const Case& c = GetParam();
  EXPECT_EQ(ReplaceAllIgnoreCase(c.line, c.find, c.replacement, CodePage::Named(c.code_page)),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Windows1252, ReplaceAllIgnoreCaseTest,
    ::testing::Values(
        Case{"windows-1252", "Extern externe EXTERNAL", "EXTERN", "EXTERNE",
             "EXTERNE EXTERNEe EXTERNEAL"},
        Case{"windows-1252", "aaaa", "aa", "b", "bb"},  // left to right, no overlap
        Case{"windows-1252", "aaa", "aa", "b", "ba"}, Case{"windows-1252", "abc", "", "x", "abc"},
        Case{"windows-1252", "", "a", "b", ""},
        Case{"windows-1252", "a", "a", "aa", "aa"},  // inserted text is not searched again
        Case{"windows-1252", "xAx", "a", "", "xx"},
        Case{"windows-1252", "\xC9t\xE9 \xE9t\xE9", "\xE9t\xE9", "x", "x x"},  // Été été
        Case{"windows-1252", "ABC", "abc", "abc", "abc"},
        Case{"windows-1252", "\x9C\x8C \xFF\x9F \x9A\x8A", "\x9C", "o", "oo \xFF\x9F \x9A\x8A"},
        Case{"windows-1252", "\xFF\x9F", "\x9F", "y", "yy"},      // ÿ Ÿ
        Case{"windows-1252", "\xDF\xB5", "SS", "x", "\xDF\xB5"},  // ß and µ have no capital here
        Case{"windows-1252", "\xC3\x89", "\x89", "x", "\xC3x"},   // every byte is a character
        Case{"windows-1252", "a b", " ", "  ", "a  b"}));

INSTANTIATE_TEST_SUITE_P(
    Utf8, ReplaceAllIgnoreCaseTest,
    ::testing::Values(
        Case{"UTF-8", "Été été ÉTÉ", "été", "x", "x x x"},
        Case{"UTF-8", "À Ç Œ Ÿ É", "à ç œ ÿ é", "ok", "ok"},
        Case{"UTF-8", "É", "\x89", "x", "É"},  // a byte inside a character never starts a match
        Case{"UTF-8",
             "\xFF"
             "abc",
             "ABC", "x", "\xFFx"},                // invalid bytes stand for themselves
        Case{"UTF-8", "ı ſ", "I S", "x", "ı ſ"},  // capitals of another length are not used
        Case{"UTF-8", "straße STRASSE", "ß", "ss", "strasse STRASSE"},
        // The upper-case copy keeps the line's own characters, and each search
        // starts afresh where the last match ended.
        Case{"UTF-8", "\x89\xC3\xA9\xC3", "\x89\xC3", "x", "xx"}));

INSTANTIATE_TEST_SUITE_P(ShiftJis, ReplaceAllIgnoreCaseTest,
                         ::testing::Values(Case{"Shift_JIS", "\x82\x81\x82\x60", "\x82\x60", "x",
                                                "xx"},  // ａＡ, full-width letters
                                           Case{"Shift_JIS",
                                                "\x83\x41"
                                                "a",
                                                "a", "x",
                                                "\x83\x41x"},  // ア ends in the byte of 'A'
                                           Case{"Shift_JIS", "\x83\x5C\\", "\\", "/",
                                                "\x83\x5C/"},  // ソ ends in a backslash
                                           Case{"Shift_JIS",
                                                "\xB1"
                                                "a",
                                                "a", "b",
                                                "\xB1"
                                                "b"}));  // half-width kana: one byte

}  // namespace
}  // namespace remplacer
