#include <gtest/gtest.h>
#include <windows.h>

#include "replace/messages/failure.h"
#include "replace/messages/system_error_text.h"
#include "replace/replace_in_file.h"
#include "tests/test_support.h"
#include "wide_text/wide_text.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Calls that the C++ library does not make with wide names.
void WriteWide(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  // Closed before the check below, which returns on failure and would otherwise leave the file
  // open with no sharing.
  CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
}

// Reads at most 65536 bytes, in one call. A file that cannot be opened gives "<absent>", whatever
// the cause.
std::string ReadWide(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<absent>";
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

class WindowsSafeRewriteTest : public testing::TempFolderTest {};

TEST_F(WindowsSafeRewriteTest, FileThatAnotherProgramWritesIsLeftAlone) {
  WriteFile(PathOf("f.txt"), "extern\n");
  // This handle shares reading and writing, yet a second open still meets a sharing violation if
  // it does not share writing in return.
  HANDLE writer = CreateFileW(Utf8ToWide(PathOf("f.txt")).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(
      testing::FailureMessageOf([this] { ReplaceInFile(PathOf("f.txt"), "extern", "EXTERNE"); }),
      "Impossible d'ouvrir le fichier \"" + PathOf("f.txt") + "\". " +
          SystemErrorText(ERROR_SHARING_VIOLATION));
  CloseHandle(writer);
  EXPECT_EQ(ReadFile(PathOf("f.txt")), "extern\n");
  EXPECT_EQ(Listing(), std::vector<std::string>{"f.txt"});
}

TEST_F(WindowsSafeRewriteTest, ReplacesTheFileAndLeavesNoTemporaryFile) {
  WriteFile(PathOf("f.txt"), "un extern\r\ndeux\n");
  EXPECT_EQ(ReplaceInFile(PathOf("f.txt"), "EXTERN", "externe").replacements, 1u);
  // The lone \n becomes \r\n, while the \r\n already there is not doubled.
  EXPECT_EQ(ReadFile(PathOf("f.txt")), "un externe\r\ndeux\r\n");
  EXPECT_EQ(Listing(), std::vector<std::string>{"f.txt"});
}

TEST_F(WindowsSafeRewriteTest, AnyNameAndLongPathsWork) {
  // Past the classic 260-character limit, with letters of several scripts.
  std::string folder = PathOf("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5");
  // CreateDirectoryW makes one level at a time, so each pass creates the folder before adding 61
  // characters for the next. The loop ends only after a folder of more than 300 bytes exists.
  for (;;) {
    ASSERT_TRUE(CreateDirectoryW(FilePathForSystem(folder).c_str(), nullptr)) << folder;
    if (folder.size() > 300) break;
    folder += "\\" + std::string(60, 'd');
  }
  const std::string file = folder + "\\\xCE\xB1\xCE\xB2.txt";
  WriteWide(FilePathForSystem(file), "Extern\n");
  ReplaceInFile(file, "extern", "EXTERNE");
  EXPECT_EQ(ReadWide(FilePathForSystem(file)), "EXTERNE\r\n");
  // The message must show the path as it was given, not the form FilePathForSystem makes of it.
  EXPECT_EQ(
      testing::FailureMessageOf([&folder] { ReplaceInFile(folder + "\\absent.txt", "a", "b"); }),
      "Impossible d'ouvrir le fichier \"" + folder + "\\absent.txt\". " +
          testing::MissingFileText());
}

}  // namespace
}  // namespace remplacer
