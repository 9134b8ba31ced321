// What counts as text, the same on every system: files that start with a
// UTF-16 or UTF-32 byte-order mark, and find or replacement texts that are
// not valid in a UTF-8 code page, are refused before anything is written.
#include "replace/encoding/text_validity.h"

#include <string>

#include "replace/replace_in_file.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::StringSink;
using testing::WriteFile;

class WideTextTest : public testing::TempFolderTest {};

TEST_F(WideTextTest, RefusesFilesThatStartWithAWideByteOrderMark) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      // "上海\n" holds no NUL byte in UTF-16, and its 0a units look like line breaks.
      {"UTF-16LE", std::string("\xFF\xFE\x0A\x4E\x77\x6D\x0A\x00", 8)},
      {"UTF-16BE", std::string("\xFE\xFF\x4E\x0A\x6D\x77\x00\x0A", 8)},
      {"UTF-32LE", std::string("\xFF\xFE\x00\x00\x0A\x4E\x00\x00", 8)},
      {"UTF-32BE", std::string("\x00\x00\xFE\xFF\x00\x00\x4E\x0A", 8)},
      {"UTF-16LE mark alone", std::string("\xFF\xFE")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(PathOf("wide.txt"), c.bytes);
    ReplaceOptions options;
    options.code_page = &CodePage::Named("UTF-8");
    EXPECT_EQ(testing::FailureMessageOf([&] { ReplaceInFile(PathOf("wide.txt"), "x", "y"); }),
              "Impossible de traiter le fichier \"" + PathOf("wide.txt") +
                  "\". Il commence par une marque d'ordre des octets UTF-16 ou UTF-32 : ce "
                  "n'est pas un fichier texte");
    EXPECT_EQ(ReadFile(PathOf("wide.txt")), c.bytes);
  }
  EXPECT_EQ(Listing(), (std::vector<std::string>{"wide.txt"}));
}

// The UTF-8 mark and text that merely starts like a mark stay text.
TEST_F(WideTextTest, KeepsTextThatStartsWithOneByteOfAMark) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBFx\n", "\xEF\xBB\xBFy\r\n"},
      {"\xFFx\n", "\xFFy\r\n"},
      {"\xFEx\n", "\xFEy\r\n"},
  };
  for (const auto& [before, after] : cases) {
    WriteFile(PathOf("a.txt"), before);
    ReplaceInFile(PathOf("a.txt"), "x", "y");
    EXPECT_EQ(ReadFile(PathOf("a.txt")), after);
  }
}

TEST(TextValidityTest, TellsWellFormedUtf8) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"été 上海 \xF0\x9F\x98\x80", true},
      {"\xFF\xFE", false},
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xC3\xA9\x80", false},      // a stray continuation byte
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUtf8(text), valid) << text;
}

class InvalidTextTest : public testing::TempFolderTest {};

TEST_F(InvalidTextTest, RefusesTextsThatAreNotValidInAUtf8PageBeforeWriting) {
  struct Case {
    const char* page;
    std::string find, replacement;
    std::string failure;  // empty: done
  };
  const Case cases[] = {
      {"UTF-8", "x", "\xFF\xFE", "Le texte de remplacement n'est pas valide en UTF-8"},
      {"UTF-8", "\xC3", "y", "Le texte à chercher n'est pas valide en UTF-8"},
      // The same bytes are characters in a single-byte page.
      {"windows-1252", "x", "\xFF\xFE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page + (" " + c.replacement));
    WriteFile(PathOf("a.txt"), "x\xC3\n");
    ReplaceOptions options;
    options.code_page = &CodePage::Named(c.page);
    if (c.failure.empty()) {
      ReplaceInFile(PathOf("a.txt"), c.find, c.replacement, options);
      EXPECT_EQ(ReadFile(PathOf("a.txt")), c.replacement + "\xC3\r\n");
      continue;
    }
    EXPECT_EQ(testing::FailureMessageOf(
                  [&] { ReplaceInFile(PathOf("a.txt"), c.find, c.replacement, options); }),
              c.failure);
    EXPECT_EQ(ReadFile(PathOf("a.txt")), "x\xC3\n");
    testing::StringSource source("x\n", 2);
    StringSink sink;
    EXPECT_EQ(testing::FailureMessageOf(
                  [&] { ReplaceInStream(source, sink, c.find, c.replacement, options); }),
              c.failure);
    EXPECT_EQ(sink.bytes, "");
  }
}

}  // namespace
}  // namespace remplacer
