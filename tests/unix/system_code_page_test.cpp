/*
 * Changes the process's LC_CTYPE and checks that the system code page follows each change:
 * Windows-1252 under "C", UTF-8 under "C.UTF-8".
 */
#include <gtest/gtest.h>

#include <clocale>

#include "replace/encoding/code_page.h"

namespace remplacer {
namespace {

TEST(SystemCodePageTest, FollowsTheLocale) {
  // Copied into a string because later setlocale calls may overwrite the returned one.
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C");
  EXPECT_EQ(&CodePage::System(), &CodePage::Windows1252());
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(CodePage::System().kind(), CodePage::Kind::kUtf8);
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
}  // namespace remplacer
