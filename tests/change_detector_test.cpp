#include "replace/file/change_detector.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include "replace/file/file_rewrite.h"
#include "replace/file/name_resolution.h"
#include "replace/messages/failure.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::StringSink;
using testing::WriteFile;

constexpr size_t kMiB = size_t{1} << 20;

// Letters that follow no period, so that old bytes compared or passed on from
// the wrong offset show.
std::string Letters(size_t size) {
  std::minstd_rand random(7);
  std::string text(size, '\0');
  for (char& letter : text) letter = static_cast<char>('a' + random() % 26);
  return text;
}

class ChangeDetectorTest : public testing::TempFolderTest {
 protected:
  // The file as the rewrite reads it.
  std::unique_ptr<FileSource> Open(const std::string& name) {
    std::shared_ptr<const FileLocation> location;
    EXPECT_EQ(ResolveName(PathOf(name), location), 0);
    return std::make_unique<FileSource>(location, PathOf(name));
  }

  ReusableBuffer scratch_;
  StringSink rewrite_;
};

// Nothing reaches the rewrite while the new content repeats the old; from the
// first difference on, everything does, the bytes held back (more than the
// detector's 1 MiB block, so passed on in several) read again from the file.
TEST_F(ChangeDetectorTest, HoldsBackUntilTheFirstDifferenceThenPassesOnEverything) {
  const std::string old_content = Letters(5 * kMiB / 2 + 3);
  std::string changed_past_one_mib = old_content;
  changed_past_one_mib[kMiB + 5] = '#';
  std::string changed_past_two_mib = old_content;
  changed_past_two_mib[2 * kMiB + 100] = '#';
  struct Case {
    const char* what;
    std::string new_content;
    size_t piece;  // bytes a write
  };
  const Case cases[] = {
      {"a difference past 1 MiB, in small pieces", changed_past_one_mib, 64 << 10},
      {"a difference past 2 MiB, in pieces that cross blocks", changed_past_two_mib, kMiB + 3},
      {"a difference past 2 MiB, in one piece", changed_past_two_mib, old_content.size()},
      {"the old content and more", old_content + "x", 4097},
      {"the start of the old content", old_content.substr(0, 2 * kMiB + 1), kMiB / 2},
      {"the old content", old_content, kMiB - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(PathOf("f.txt"), old_content);
    auto original = Open("f.txt");
    rewrite_.bytes.clear();
    ChangeDetector detector(*original, rewrite_, scratch_);
    const size_t first_difference = std::mismatch(c.new_content.begin(), c.new_content.end(),
                                                  old_content.begin(), old_content.end())
                                        .first -
                                    c.new_content.begin();
    for (size_t written = 0; written < c.new_content.size();) {
      const size_t size = std::min(c.piece, c.new_content.size() - written);
      detector.Write(c.new_content.data() + written, size);
      written += size;
      ASSERT_EQ(rewrite_.bytes.size(), written > first_difference ? written : 0) << written;
    }
    detector.Finish();
    const bool unchanged = c.new_content == old_content;
    EXPECT_EQ(detector.Unchanged(), unchanged);
    const std::string expected = unchanged ? "" : c.new_content;
    EXPECT_EQ(rewrite_.bytes.size(), expected.size());
    EXPECT_TRUE(rewrite_.bytes == expected);  // too long to print
  }
}

#ifndef _WIN32
// Unix only: on Windows the file is read without sharing writing, so no other
// program can shrink it meanwhile.
TEST_F(ChangeDetectorTest, AFileThatShrankUnderWhatWasHeldBackIsModified) {
  const std::string old_content = Letters(2 * kMiB);
  WriteFile(PathOf("f.txt"), old_content);
  auto original = Open("f.txt");
  ChangeDetector detector(*original, rewrite_, scratch_);
  detector.Write(old_content.data(), 3 * kMiB / 2);
  std::filesystem::resize_file(PathOf("f.txt"), kMiB + 1);
  EXPECT_EQ(testing::FailureMessageOf([&] { detector.Write("#", 1); }),
            ModifiedFailure(PathOf("f.txt")).what());
}
#endif

}  // namespace
}  // namespace remplacer
