/*
 * Builds one of each kind of path that a rewrite must refuse, then checks the exact message for
 * each and that the folder is left as it was.
 */
#include <sys/stat.h>

#include "replace/replace_in_file.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

using testing::ReadFile;
using testing::WriteFile;

class SpecialFileTest : public testing::TempFolderTest {};

TEST_F(SpecialFileTest, RefusesWhatIsNotATextFile) {
  ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(PathOf("dossier").c_str(), 0755), 0);
  // The length is given because a plain C string would stop at the null byte and lose "cd\n".
  WriteFile(PathOf("nul.bin"), std::string("ab\0cd\n", 6));
  // Split in two literals because "\xFE" followed by "a" would be read as one longer hex escape.
  // The content also holds null bytes, so the message expected below shows that the byte order
  // mark is reported first.
  WriteFile(PathOf("utf16.txt"), std::string("\xFF\xFE"
                                             "a\0\r\0\n\0",
                                             8));
  const std::pair<std::string, std::string> cases[] = {
      {PathOf("absent"),
       "Impossible d'ouvrir le fichier \"" + PathOf("absent") + "\". No such file or directory"},
      {PathOf("dossier"),
       "Impossible d'ouvrir le fichier \"" + PathOf("dossier") + "\". C'est un dossier"},
      {PathOf("fifo"), "Impossible d'ouvrir le fichier \"" + PathOf("fifo") +
                           "\". Ce n'est pas un fichier ordinaire"},
      {"/dev/null",
       "Impossible d'ouvrir le fichier \"/dev/null\". Ce n'est pas un fichier ordinaire"},
      {PathOf("nul.bin"), "Impossible de traiter le fichier \"" + PathOf("nul.bin") +
                              "\". Il contient un octet nul : ce n'est pas un fichier texte"},
      {PathOf("utf16.txt"), "Impossible de traiter le fichier \"" + PathOf("utf16.txt") +
                                "\". Il commence par une marque d'ordre des octets UTF-16 ou "
                                "UTF-32 : ce n'est pas un fichier texte"},
  };
  for (const auto& [path, message] : cases)
    EXPECT_EQ(testing::FailureMessageOf([&path] { ReplaceInFile(path, "a", "b"); }), message)
        << path;
  EXPECT_EQ(ReadFile(PathOf("nul.bin")), std::string("ab\0cd\n", 6));
  // The refusals neither create "absent" nor leave a temporary file behind.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"dossier", "fifo", "nul.bin", "utf16.txt"}));
}

}  // namespace
}  // namespace remplacer
