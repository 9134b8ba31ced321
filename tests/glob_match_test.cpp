// The patterns of --include, --exclude and --exclude-dir: Windows' matcher
// gives what fnmatch gives on Linux, which the program uses there.
#include "cli/glob_match.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#ifndef _WIN32
#include <fnmatch.h>
#endif

namespace remplacer::cli {
namespace {

struct GlobCase {
  const char* glob;
  const char* text;
  bool matches;                // as a name, fnmatch without flags
  bool matches_slashes_apart;  // as a path, FNM_PATHNAME
};

const GlobCase kCases[] = {
    {"*.min.js", "app.min.js", true, true},
    {"*.min.js", "app.js", false, false},
    {"*.js", ".min.js", true, true},  // a leading "." is nothing special
    {"*", "", true, true},
    {"", "", true, true},
    {"", "a", false, false},
    {"a*b*c", "aXbYbZc", true, true},
    {"a*b*c", "aXbYbZ", false, false},
    {"**x", "abx", true, true},
    {"?", "é", true, true},   // one character, however many bytes
    {"??", "é", true, true},  // glibc's: byte by byte too
    {"??", "€", false, false},
    {"???", "€", true, true},
    {"[!a][!a]", "é", true, true},
    {"?.c", "a.c", true, true},
    {"[abc].c", "b.c", true, true},
    {"[!abc].c", "b.c", false, false},
    {"[^abc].c", "d.c", true, true},
    {"[a-c]x", "bx", true, true},
    {"[c-a]x", "bx", false, false},
    {"[à-ê]", "é", true, true},
    {"[é]", "é", true, true},
    {"[]]", "]", true, true},
    {"[!]]", "a", true, true},
    {"[]-a]", "b", false, false},
    {"[a-]", "-", true, true},
    {"[\\]]", "]", true, true},
    {"[[:digit:]]*", "7z", true, true},
    {"[[:alpha:]]", "é", true, true},
    {"[[:upper:]]", "a", false, false},
    {"[![:space:]]", "a", true, true},
    {"[[:nope:]]", "a", false, false},
    {"[a", "[a", true, true},  // unclosed: itself
    {"[!", "[!", true, true},
    {"[\\", "[\\", false, false},
    {"\\*", "*", true, true},
    {"\\*", "a", false, false},
    {"\\[a]", "[a]", true, true},
    {"a\\", "a\\", false, false},  // a lone "\" at the end: no match
    {"*", "src/a.c", true, false},
    {"src/*.c", "src/a.c", true, true},
    {"src/*.c", "src/sub/a.c", true, false},
    {"src/*.c", "lib/src/a.c", false, false},
    {"*/*.c", "src/a.c", true, true},
    {"src?a.c", "src/a.c", true, false},
    {"src[/]a.c", "src/a.c", true, false},
    {"src[!a]a.c", "src/a.c", true, false},
    {"a\\/b", "a/b", true, true},
    {"*/node_modules", "web/node_modules", true, true},
    {"*/node_modules", "a/web/node_modules", true, false},
    {"\xff*",
     "\xff"
     "a",
     true, true},  // not UTF-8: a byte a character
};

// fnmatch and the classes read names as the program does under a UTF-8
// locale; Windows' C library classes wide characters by Unicode under any.
class GlobMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
#endif
  }
  void TearDown() override { std::setlocale(LC_ALL, before_.c_str()); }

 private:
  const std::string before_ = std::setlocale(LC_ALL, nullptr);
};

TEST_F(GlobMatchTest, MatchesAsFnmatchDoes) {
  for (const GlobCase& c : kCases) {
    SCOPED_TRACE(std::string(c.glob) + " / " + c.text);
    EXPECT_EQ(MatchesGlob(c.glob, c.text, false), c.matches);
    EXPECT_EQ(MatchesGlob(c.glob, c.text, true), c.matches_slashes_apart);
  }
}

#ifndef _WIN32
// The table is fnmatch's own word, under the UTF-8 locale names are read in.
TEST_F(GlobMatchTest, TheTableIsFnmatchs) {
  for (const GlobCase& c : kCases) {
    SCOPED_TRACE(std::string(c.glob) + " / " + c.text);
    EXPECT_EQ(fnmatch(c.glob, c.text, 0) == 0, c.matches);
    EXPECT_EQ(fnmatch(c.glob, c.text, FNM_PATHNAME) == 0, c.matches_slashes_apart);
  }
}
#endif

}  // namespace
}  // namespace remplacer::cli
