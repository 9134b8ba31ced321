// Unix's FIFOs and devices, refused before anything is read: a FIFO would
// block, a device never ends. What every system refuses alike is in
// unusual_file_contract_test.cpp.
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "replace/replace_in_file.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

class UnixSpecialFileTest : public testing::TempFolderTest {};

TEST_F(UnixSpecialFileTest, RefusesFifosAndDevices) {
  ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0644), 0);
  const std::pair<std::string, std::string> cases[] = {
      {PathOf("fifo"), "Impossible d'ouvrir le fichier \"" + PathOf("fifo") +
                           "\". Ce n'est pas un fichier ordinaire"},
      {"/dev/null",
       "Impossible d'ouvrir le fichier \"/dev/null\". Ce n'est pas un fichier ordinaire"},
  };
  for (const auto& [path, message] : cases)
    EXPECT_EQ(testing::FailureMessageOf([&path] { ReplaceInFile(path, "a", "b"); }), message)
        << path;
  EXPECT_EQ(Listing(), std::vector<std::string>{"fifo"});
}

}  // namespace
}  // namespace remplacer
