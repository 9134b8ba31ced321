/*
 * Gives each test a folder of its own, and helpers that read, write and list files as exact bytes
 * and sorted names. SetUp must run before PathOf or Listing, as both build on the folder it
 * stores; TearDown removes that folder with all it holds.
 */
#include "tests/test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "replace/messages/failure.h"
#include "replace/messages/system_error_text.h"

#ifdef _WIN32
#include <windows.h>

#include "wide_text/wide_text.h"
#else
#include <cerrno>
#endif

namespace remplacer::testing {

#ifdef _WIN32
// Windows has separate errors for a missing file and a missing folder; Unix reports ENOENT for
// both.
std::string MissingFileText() { return SystemErrorText(ERROR_FILE_NOT_FOUND); }
std::string MissingFolderText() { return SystemErrorText(ERROR_PATH_NOT_FOUND); }
#else
std::string MissingFileText() { return SystemErrorText(ENOENT); }
std::string MissingFolderText() { return SystemErrorText(ENOENT); }
#endif

void TempFolderTest::SetUp() {
  static std::mt19937_64 random{std::random_device{}()};
  std::filesystem::path folder;
  // create_directory returns false when the folder already exists, so another number is drawn
  // until the folder is new.
  do {
    folder =
        std::filesystem::temp_directory_path() / ("remplacer-test-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(folder));
  folder_ = folder.string();
  // The unprivileged child must reach the files.
  std::filesystem::permissions(folder_, std::filesystem::perms::all);
}

void TempFolderTest::TearDown() {
  std::error_code ignored;
  // A test may have taken rights away, which could block the removal, so they are restored first.
  // The error_code forms keep a failed cleanup from throwing.
  std::filesystem::permissions(folder_, std::filesystem::perms::all, ignored);
  std::filesystem::remove_all(folder_, ignored);
}

std::string TempFolderTest::PathOf(const std::string& name) const {
  std::string path = folder_ + kPathSeparator + name;
  // Only the part after the folder is changed: on Windows "a/b" ends as "a\b".
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(folder_.size()), path.end(), '/',
               kPathSeparator);
  return path;
}

std::vector<std::string> TempFolderTest::Listing() const { return ListingOf(folder_); }

std::vector<std::string> ListingOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no set order, so sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The program's paths are UTF-8 on Windows, where the narrow file calls would
// take them in the ANSI code page, and bytes on Unix.
std::filesystem::path FilePath(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::path(Utf8ToWide(path));
#else
  return std::filesystem::path(path);
#endif
}

}  // namespace

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(FilePath(path), std::ios::binary | std::ios::trunc);
  out << bytes;
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(FilePath(path), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string FailureMessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.what();
  }
  // Marks the test failed without stopping it. An exception other than Failure passes through to
  // the caller.
  ADD_FAILURE() << "no Failure was thrown";
  return "";
}

size_t StringSource::Read(char* buffer, size_t size) {
  // With 10 bytes left, a piece of 4 and a large buffer, the reads give 4, 4, 2 and then 0 at the
  // end.
  size_t count = std::min({size, piece_, text_.size()});
  std::copy_n(text_.data(), count, buffer);
  text_.remove_prefix(count);
  return count;
}

}  // namespace remplacer::testing
