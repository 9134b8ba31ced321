// Files that are no text files, refused alike on every system before anything
// is written; the devices and FIFOs each system has of its own are in
// unix/unusual_file_test.cpp and windows/unusual_file_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "replace/replace_in_file.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class SpecialFileTest : public testing::TempFolderTest {};

TEST_F(SpecialFileTest, RefusesWhatIsNotATextFile) {
  ASSERT_TRUE(std::filesystem::create_directory(PathOf("dossier")));
  // Not "nul.bin": Windows takes that name for its NUL device.
  WriteFile(PathOf("zero.bin"), std::string("ab\0cd\n", 6));
  WriteFile(PathOf("utf16.txt"), std::string("\xFF\xFE"
                                             "a\0\r\0\n\0",
                                             8));
  const std::pair<std::string, std::string> cases[] = {
      {PathOf("absent"), "Impossible d'ouvrir le fichier \"" + PathOf("absent") + "\". " +
                             testing::MissingFileText()},
      {PathOf("dossier"),
       "Impossible d'ouvrir le fichier \"" + PathOf("dossier") + "\". C'est un dossier"},
      {PathOf("zero.bin"), "Impossible de traiter le fichier \"" + PathOf("zero.bin") +
                               "\". Il contient un octet nul : ce n'est pas un fichier texte"},
      {PathOf("utf16.txt"), "Impossible de traiter le fichier \"" + PathOf("utf16.txt") +
                                "\". Il commence par une marque d'ordre des octets UTF-16 ou "
                                "UTF-32 : ce n'est pas un fichier texte"},
  };
  for (const auto& [path, message] : cases)
    EXPECT_EQ(testing::FailureMessageOf([&path] { ReplaceInFile(path, "a", "b"); }), message)
        << path;
  EXPECT_EQ(ReadFile(PathOf("zero.bin")), std::string("ab\0cd\n", 6));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"dossier", "utf16.txt", "zero.bin"}));
}

}  // namespace
}  // namespace remplacer
