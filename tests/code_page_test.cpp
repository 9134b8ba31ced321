/*
 * Exercises the code page class from name lookup to conversion: a name resolves to a page, which
 * then upper-cases bytes, measures characters, or converts between bytes and UTF-16. Expected
 * bytes are written as hex escapes, so they don't depend on the encoding of the source. Refusals
 * are checked by their exact French message or by the Failure type, so rewording a message breaks
 * these tests.
 */
#include "replace/encoding/code_page.h"

#include <gtest/gtest.h>

#include "replace/messages/failure.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

TEST(CodePageTest, UpperCasesWindows1252LettersAndLeavesTheRest) {
  const CodePage& page = CodePage::Windows1252();
  // No single offset gives the capitals: E0 to C0 drops 0x20, 9C to 8C drops 0x10, and FF to 9F
  // drops 0x60.
  EXPECT_EQ(page.ToUpper("abz\xE0\xE9\xE7\xF4\x9C\x9A\x9E\xFF"),
            "ABZ\xC0\xC9\xC7\xD4\x8C\x8A\x8E\x9F");  // àéçôœšžÿ
  // Bytes with no one-byte capital in this page must come back unchanged: ß would need two
  // letters, and the capital of µ is a Greek letter the page lacks.
  EXPECT_EQ(page.ToUpper("\xDF\xB5\xAA 1-\x80"), "\xDF\xB5\xAA 1-\x80");
}

TEST(CodePageTest, GroupsBytesIntoCharacters) {
  struct Case {
    const char* code_page;
    std::string bytes;
    size_t length;
  };
  // Malformed UTF-8 counts as one byte, so a caller stepping by length still advances: a cut-off
  // lead (C3), an overlong form (C0 80), an encoded surrogate (ED A0 80), a stray continuation
  // (A9). In Shift_JIS, 82 takes a second byte if there is one, while B1 is a complete half-width
  // katakana.
  const Case cases[] = {
      {"UTF-8", "a", 1},
      {"UTF-8", "\xC3\xA9", 2},
      {"UTF-8", "\xE2\x82\xAC", 3},
      {"UTF-8", "\xF0\x9F\x98\x80", 4},
      {"UTF-8", "\xC3", 1},
      {"UTF-8", "\xC0\x80", 1},
      {"UTF-8", "\xED\xA0\x80", 1},
      {"UTF-8", "\xA9", 1},
      {"Shift_JIS", "\x82\x81", 2},
      {"Shift_JIS", "\x82", 1},
      {"Shift_JIS", "\xB1", 1},
      {"Shift_JIS", "A", 1},
      {"windows-1252", "\xC3\xA9", 1},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(CodePage::Named(c.code_page).CharLength(bytes, c.bytes.size()), c.length)
        << c.code_page << " " << ::testing::PrintToString(c.bytes);
  }
}

TEST(CodePageTest, RefusesUnknownAndUnsupportedNames) {
  EXPECT_EQ(testing::FailureMessageOf([] { CodePage::Named("pas-un-jeu"); }),
            "Jeu de caractères inconnu : pas-un-jeu");
  // These are real encodings, so they get a different message from a misspelt name.
  for (const char* name : {"UTF-16", "EUC-JP"}) {
    EXPECT_EQ(testing::FailureMessageOf([name] { CodePage::Named(name); }),
              std::string("Jeu de caractères non pris en charge : ") + name);
  }
}

// Each system's names for the common pages work on both: ICU's, Windows' own,
// and Windows' numbers.
TEST(CodePageTest, TakesTheSameNamesOnEverySystem) {
  struct Case {
    const char* name;
    CodePage::Kind kind;
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"windows-1252", CodePage::Kind::kSingleByte, u"é€", "\xE9\x80"},
      {"WINDOWS-1252", CodePage::Kind::kSingleByte, u"é€", "\xE9\x80"},
      {"cp1252", CodePage::Kind::kSingleByte, u"é€", "\xE9\x80"},
      {"1252", CodePage::Kind::kSingleByte, u"é€", "\xE9\x80"},
      {"Shift_JIS", CodePage::Kind::kDoubleByte, u"日", "\x93\xFA"},
      {"shift_jis", CodePage::Kind::kDoubleByte, u"日", "\x93\xFA"},
      {"CP932", CodePage::Kind::kDoubleByte, u"日", "\x93\xFA"},
      {"932", CodePage::Kind::kDoubleByte, u"日", "\x93\xFA"},
      {"windows-31j", CodePage::Kind::kDoubleByte, u"日", "\x93\xFA"},
      {"UTF-8", CodePage::Kind::kUtf8, u"é日", "\xC3\xA9\xE6\x97\xA5"},
      {"utf8", CodePage::Kind::kUtf8, u"é日", "\xC3\xA9\xE6\x97\xA5"},
      {"65001", CodePage::Kind::kUtf8, u"é日", "\xC3\xA9\xE6\x97\xA5"},
      {"cp65001", CodePage::Kind::kUtf8, u"é日", "\xC3\xA9\xE6\x97\xA5"},
  };
  for (const Case& c : cases) {
    const CodePage& page = CodePage::Named(c.name);
    EXPECT_EQ(page.kind(), c.kind) << c.name;
    EXPECT_EQ(page.Encode(c.text), c.bytes) << c.name;
  }
  // A prefix without a number, trailing characters after a number, and zero must all be refused,
  // not partly parsed: "1252x" must not pass as 1252.
  for (const char* name : {"cp", "1252x", "0"}) {
    EXPECT_EQ(testing::FailureMessageOf([name] { CodePage::Named(name); }),
              std::string("Jeu de caractères inconnu : ") + name);
  }
}

TEST(CodePageTest, ConvertsToAndFromUnicode) {
  EXPECT_EQ(CodePage::Windows1252().Encode(u"é€"), "\xE9\x80");
  EXPECT_EQ(CodePage::Named("Shift_JIS").Encode(u"日"), "\x93\xFA");
  EXPECT_EQ(CodePage::Named("UTF-8").Decode("\xC3\xA9"), u"é");
  EXPECT_THROW(CodePage::Windows1252().Encode(u"日"), Failure);
  // Decoding is strict where measuring is lenient: CharLength gives 1 for this same lone byte.
  EXPECT_THROW(CodePage::Named("UTF-8").Decode("\xC3"), Failure);
}

// Both windows show this text: the user is told which character to take out.
TEST(CodePageTest, NamesTheFirstCharacterThePageLacks) {
  // In the first text, é exists in the page and is passed over, so Ж is the one reported, not the
  // а or р after it.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"été Жар", "Ж"}, {u"a\U0001F600Ж", "\U0001F600"},  // two units, named as one character
  };
  for (const auto& [text, character] : cases) {
    EXPECT_EQ(testing::FailureMessageOf([&] { CodePage::Windows1252().Encode(text); }),
              "Le texte contient « " + character +
                  " », un caractère absent du jeu de caractères windows-1252");
  }
}

}  // namespace
}  // namespace remplacer
