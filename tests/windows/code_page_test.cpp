/*
 * Holds the code page layer against what Windows itself reports: names against page numbers, the
 * system page against GetACP, upper-casing against CharUpperBuffA. The machine's ANSI page is
 * asked for at run time, so those tests follow whatever page is set, while the others name their
 * page and expect fixed bytes.
 */
#include "replace/encoding/code_page.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "replace/encoding/windows/code_page_names.h"
#include "replace/messages/failure.h"
#include "tests/replace_testing/replace_all_ignore_case.h"

namespace remplacer {
namespace {

TEST(WindowsCodePageTest, NamesAreWindowsOwn) {
  // 0 means the name is not recognised: "cp1252" and a bare "1251" give a number, but "cp" has no
  // digits and "cp-1252" has a hyphen before them.
  const std::pair<const char*, unsigned> cases[] = {
      {"windows-1252", 1252},
      {"UTF-8", 65001},
      {"Shift_JIS", 932},
      {"utf-8", 65001},
      {"iso-8859-15", 28605},
      {"ks_c_5601-1987", 949},
      {"big5", 950},
      {"1251", 1251},
      {"cp1252", 1252},
      {"CP932", 932},
      {"windows-31j", 932},
      {"UTF8", 65001},
      {"65001", 65001},
      {"iso_8859_15", 28605},
      {"cp", 0},
      {"cp-1252", 0},
      {"EUC-JP", 51932},
      {"pas-un-jeu", 0},
      {"", 0},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(CodePageNumber(name), number) << name;
  EXPECT_EQ(CodePageName(1252), "windows-1252");
  EXPECT_EQ(CodePageName(932), "shift_jis");
  // A number without a known name comes back as its digits.
  EXPECT_EQ(CodePageName(4242), "4242");
}

TEST(WindowsCodePageTest, SystemPageIsTheAnsiCodePage) {
  const CodePage& system = CodePage::System();
  EXPECT_EQ(CodePageNumber(system.name()), GetACP());
  // Addresses are compared: asking for the ANSI page by name must give the very object System()
  // returns, not an equal one.
  EXPECT_EQ(&CodePage::Named(CodePageName(GetACP())), &system);
}

// The ANSI code page upper-cases exactly as CharUpperBuffA does, byte by byte.
TEST(WindowsCodePageTest, AnsiPageUpperCasesAsCharUpperBuffA) {
  const CodePage& system = CodePage::System();
  if (system.kind() != CodePage::Kind::kSingleByte) GTEST_SKIP() << "not a single-byte ANSI page";
  // The counter is an int because a char could not reach 256.
  for (int b = 1; b < 256; ++b) {
    char byte = static_cast<char>(b);
    char expected = byte;
    // Converts in place, so `expected` starts as a copy of the byte.
    CharUpperBuffA(&expected, 1);
    EXPECT_EQ(system.ToUpper(std::string(1, byte)), std::string(1, expected)) << b;
  }
}

// Other pages go through UTF-16 and keep only capitals of the same length.
TEST(WindowsCodePageTest, OtherPagesUpperCaseThroughUnicode) {
  const CodePage& cyrillic = CodePage::Named("windows-1251");
  EXPECT_EQ(cyrillic.ToUpper("\xEF\xF0\xE8\xE2\xE5\xF2 abc"), "\xCF\xD0\xC8\xC2\xC5\xD2 ABC");
  EXPECT_EQ(ReplaceAllIgnoreCase("\xC4\xE0 \xE4\xE0", "\xE4\xE0", "x", cyrillic), "x x");  // Да да
  const CodePage& latin9 = CodePage::Named("iso-8859-15");
  // The distance to the capital varies here: BD goes to BC, A8 to A6, FF down to BE.
  EXPECT_EQ(latin9.ToUpper("\xBD\xA8\xFF"), "\xBC\xA6\xBE");  // œ š ÿ
  EXPECT_EQ(latin9.Encode(u"€"), "\xA4");
  EXPECT_THROW(latin9.Encode(u"\u0102"), Failure);  // no look-alike stands in for a missing letter
}

TEST(WindowsCodePageTest, DoubleBytePagesTakeLeadBytesFromTheSystem) {
  const CodePage& page = CodePage::Named("shift_jis");
  ASSERT_EQ(page.kind(), CodePage::Kind::kDoubleByte);
  // 0x93 is a lead byte, so it and 0xFA make one character of length 2.
  const auto* kanji = reinterpret_cast<const unsigned char*>("\x93\xFA");
  EXPECT_EQ(page.CharLength(kanji, 2), 2u);
  EXPECT_EQ(CodePage::Named("gb2312").kind(), CodePage::Kind::kDoubleByte);
}

}  // namespace
}  // namespace remplacer
