#include "replace/file/placement_choice.h"

#include <gtest/gtest.h>

#include <optional>

namespace remplacer {
namespace {

// Each fact that rules a rename out, alone and together; the copy is asked to
// take the file's attributes only where it may then be renamed, since a copy
// given part of them is made anew before it serves in place.
TEST(PlacementChoiceTest, RenamesUnlessTheNewFileWouldLoseWhatTheOldHas) {
  struct Case {
    const char* what;
    std::optional<uint64_t> links;  // none: a file made new
    bool staged_beside;
    int attributes_error;  // what giving the copy the file's attributes returns
    bool by_rename;
    bool attributes_asked;
  };
  constexpr int kRefused = 1;
  const Case cases[] = {
      {"a file made new", std::nullopt, true, 0, true, false},
      // Refused by the rewrite then: there is no copy to rename.
      {"a file made new in a folder that takes no new file", std::nullopt, false, 0, true, false},
      {"a file with one name", 1, true, 0, true, true},
      {"a file whose attributes the copy cannot take", 1, true, kRefused, false, true},
      {"a hard link", 2, true, 0, false, false},
      {"a file in a folder that takes no new file", 1, false, 0, false, false},
      {"a hard link in a folder that takes no new file", 3, false, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileStatus original;
    if (c.links) original.links = *c.links;
    bool asked = false;
    const bool by_rename = GoesByRename(c.links ? &original : nullptr, c.staged_beside, [&] {
      asked = true;
      return c.attributes_error;
    });
    EXPECT_EQ(by_rename, c.by_rename);
    EXPECT_EQ(asked, c.attributes_asked);
  }
}

}  // namespace
}  // namespace remplacer
