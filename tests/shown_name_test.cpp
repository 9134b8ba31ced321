// Names are printed so that they can neither steer the terminal nor pass for
// a line of the program's own, and the same on every system.
#include "replace/messages/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace remplacer {
namespace {

TEST(ShownNameTest, EscapesWhatWouldNotShowAsItself) {
  struct Case {
    std::string name, shown, quoted, diff_header;
  };
  const Case cases[] = {
      {"notes.txt", "notes.txt", "\"notes.txt\"", "notes.txt"},
      // Printable text stays as it is, quotes and backslashes included.
      {"l'été \"2\"\\x.txt", "l'été \"2\"\\x.txt", "\"l'été \"2\"\\x.txt\"", "l'été \"2\"\\x.txt"},
      {"上海.txt", "上海.txt", "\"上海.txt\"", "上海.txt"},
      // A forged report line, a terminal title, a clear screen.
      {"a\nTotal : 0", "$'a\\nTotal : 0'", "$'a\\nTotal : 0'", "\"a\\nTotal : 0\""},
      {"\x1b]0;pris\x07", "$'\\033]0;pris\\a'", "$'\\033]0;pris\\a'", "\"\\033]0;pris\\a\""},
      {"x\tb\rc\x7f", "$'x\\tb\\rc\\177'", "$'x\\tb\\rc\\177'", "\"x\\tb\\rc\\177\""},
      // Once quoted, the quote of that quoting and the backslash are escaped.
      {"it's\n\\", "$'it\\'s\\n\\\\'", "$'it\\'s\\n\\\\'", "\"it's\\n\\\\\""},
      {"\"\n", "$'\"\\n'", "$'\"\\n'", "\"\\\"\\n\""},
      // Bytes that are not UTF-8: a stray one, a cut character, an overlong
      // form, a surrogate; and U+009B, a control a terminal may obey.
      {"\xff.txt", "$'\\377.txt'", "$'\\377.txt'", "\"\\377.txt\""},
      {"a\xc3", "$'a\\303'", "$'a\\303'", "\"a\\303\""},
      {"\xc0\xaf", "$'\\300\\257'", "$'\\300\\257'", "\"\\300\\257\""},
      {"\xed\xa0\x80", "$'\\355\\240\\200'", "$'\\355\\240\\200'", "\"\\355\\240\\200\""},
      {"\xc2\x9b"
       "2J",
       "$'\\302\\2332J'", "$'\\302\\2332J'", "\"\\302\\2332J\""},
      // What starts a line of its own in a box, or turns "txt.exe" around.
      {"a\u2028Traitement terminé\u2028\u202etxt.exe",
       "$'a\\342\\200\\250Traitement terminé\\342\\200\\250\\342\\200\\256txt.exe'",
       "$'a\\342\\200\\250Traitement terminé\\342\\200\\250\\342\\200\\256txt.exe'",
       "\"a\\342\\200\\250Traitement terminé\\342\\200\\250\\342\\200\\256txt.exe\""},
      {"\u2029", "$'\\342\\200\\251'", "$'\\342\\200\\251'", "\"\\342\\200\\251\""},
      {"\u202a", "$'\\342\\200\\252'", "$'\\342\\200\\252'", "\"\\342\\200\\252\""},
      {"\u2066", "$'\\342\\201\\246'", "$'\\342\\201\\246'", "\"\\342\\201\\246\""},
      {"\u2069", "$'\\342\\201\\251'", "$'\\342\\201\\251'", "\"\\342\\201\\251\""},
      // Their neighbours are printable: a narrow no-break space, and the
      // characters either side of the isolates.
      {"1\u202f000", "1\u202f000", "\"1\u202f000\"", "1\u202f000"},
      {"\u2065\u206a", "\u2065\u206a", "\"\u2065\u206a\"", "\u2065\u206a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownName(c.name), c.shown) << c.name;
    EXPECT_EQ(QuotedName(c.name), c.quoted) << c.name;
    EXPECT_EQ(DiffHeaderName(c.name), c.diff_header) << c.name;
  }
}

}  // namespace
}  // namespace remplacer
