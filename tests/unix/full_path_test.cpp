/*
 * Checks the absolute paths that FullPath builds from the current folder, and the system's wording
 * inside failure messages.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "replace/messages/failure.h"
#include "replace/messages/path.h"
#include "replace/messages/system_error_text.h"

namespace remplacer {
namespace {

TEST(FullPathTest, FoldsDotsAgainstTheCurrentFolder) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir("/usr/share"), 0);
  // From /usr/share, "../../../a" climbs one level more than exist and stops at the root, giving
  // "/a". The slash that ends "d/" is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"a.txt", "/usr/share/a.txt"},
      {"./a/../b.txt", "/usr/share/b.txt"},
      {"../a", "/usr/a"},
      {"../../../a", "/a"},
      {"/x//y/./z", "/x/y/z"},
      {"/", "/"},
      {"d/", "/usr/share/d/"},
      {"nom avec espace", "/usr/share/nom avec espace"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(FullPath(given), expected) << given;
  // The current folder belongs to the whole process, so later tests need it back; the loop uses
  // EXPECT_EQ so that a mismatch still gets here.
  ASSERT_EQ(chdir(saved), 0);
}

TEST(FullPathTest, SystemTextLosesTrailingStopsAndSpaces) {
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(OpenFailure("/f", EACCES).what(),
            std::string("Impossible d'ouvrir le fichier \"/f\". Permission denied"));
  EXPECT_EQ(CreateFailure("/f", EROFS).what(),
            std::string("Impossible de créer le fichier \"/f\". Read-only file system"));
}

}  // namespace
}  // namespace remplacer
