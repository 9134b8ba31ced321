#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "replace/base/byte_stream.h"

namespace remplacer::testing {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// A fresh folder for each test, removed with everything in it afterwards.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // `name` in the folder; a '/' in it stands for the system's separator.
  std::string PathOf(const std::string& name) const;
  // Names in the folder, sorted; shows a temporary file left behind.
  std::vector<std::string> Listing() const;

  std::string folder_;
};

// Names in `folder`, sorted.
std::vector<std::string> ListingOf(const std::string& folder);

// The system's texts for a missing file and for a path through a missing folder.
std::string MissingFileText();
std::string MissingFolderText();

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// The message of the Failure that `call` throws; fails the test when it throws none.
std::string FailureMessageOf(const std::function<void()>& call);

// Hands out a string at most `piece` bytes per read, so that a reader meets its
// input cut anywhere.
class StringSource final : public ByteSource {
 public:
  StringSource(std::string_view text, size_t piece) : text_(text), piece_(piece) {}
  size_t Read(char* buffer, size_t size) override;

 private:
  std::string_view text_;
  size_t piece_;
};

// Keeps every byte written to it.
class StringSink final : public ByteSink {
 public:
  void Write(const char* data, size_t size) override { bytes.append(data, size); }
  std::string bytes;
};

// Unix only, below: children, users and limits.

// Outcome of running a function in a child process.
struct ChildResult {
  bool ran = false;     // the child could be set up (false: see `message`)
  std::string message;  // what() of the Failure thrown, or empty when none was
  bool threw = false;
  std::string inspection{};  // what `inspect` returned
};

// Runs `body` in a child process once `prepare` returns "" (else it returns why
// the child could not be set up); then `inspect`, when given, looks at what the
// body left where only the child can see it, a private mount for one.
ChildResult RunInChild(const std::function<std::string()>& prepare,
                       const std::function<void()>& body,
                       const std::function<std::string()>& inspect = nullptr);

// Runs `body` in a child process as the unprivileged user "nobody", since root
// ignores permission bits. Returns ran == false when no such user can be taken on.
ChildResult RunAsNobody(const std::function<void()>& body);
#ifndef _WIN32
// The same as user `uid` with group `gid` and no other group.
ChildResult RunAs(uid_t uid, gid_t gid, const std::function<void()>& body);
#endif
// Runs `body` in a child process whose files may not grow beyond `limit` bytes.
ChildResult RunWithFileSizeLimit(size_t limit, const std::function<void()>& body);

// Gives the path to "nobody" (owner and group) so that the child can work on it.
void GiveToNobody(const std::string& path);

}  // namespace remplacer::testing
