/*
 * Checks how given paths become full Windows paths, and the system error text that ends a failure
 * message. The first test moves the whole process to another current folder, so it must go back
 * before it ends.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "replace/messages/failure.h"
#include "replace/messages/path.h"
#include "replace/messages/system_error_text.h"

namespace remplacer {
namespace {

TEST(WindowsFullPathTest, FoldsDotsAndSlashesAgainstTheCurrentFolder) {
  wchar_t saved[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\windows"));
  // "../a" climbs from C:\windows to the root, "\x" takes only the current drive, and a trailing
  // backslash stays.
  const std::pair<const char*, const char*> cases[] = {
      {"a.txt", "C:\\windows\\a.txt"},
      {"./a/../b.txt", "C:\\windows\\b.txt"},
      {"../a", "C:\\a"},
      {"C:/x//y/./z", "C:\\x\\y\\z"},
      {"\\x", "C:\\x"},
      {"d\\", "C:\\windows\\d\\"},
      {"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5.txt", "C:\\windows\\\xC3\xA9t\xC3\xA9 \xE6\x97\xA5.txt"},
  };
  // EXPECT rather than ASSERT: a failing row must not leave the test before the folder is
  // restored.
  for (const auto& [given, expected] : cases) EXPECT_EQ(FullPath(given), expected) << given;
  ASSERT_TRUE(SetCurrentDirectoryW(saved));
}

TEST(WindowsFullPathTest, SystemTextLosesTrailingStopsAndSpaces) {
  // The wording follows the system's language, so only its last character is checked.
  for (DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                      ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
    const std::string text = SystemErrorText(static_cast<int>(error));
    ASSERT_FALSE(text.empty()) << error;
    const char last = text.back();
    EXPECT_TRUE(last != '.' && last != ' ' && last != '\n' && last != '\r') << text;
  }
  EXPECT_EQ(OpenFailure("C:\\f", ERROR_ACCESS_DENIED).what(),
            "Impossible d'ouvrir le fichier \"C:\\f\". " + SystemErrorText(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace remplacer
