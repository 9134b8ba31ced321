// Windows' devices, refused before anything is read. What every system refuses
// alike is in unusual_file_contract_test.cpp.
#include <gtest/gtest.h>

#include "replace/replace_in_file.h"
#include "tests/test_support.h"

namespace remplacer {
namespace {

TEST(WindowsSpecialFileTest, RefusesDevices) {
  EXPECT_EQ(testing::FailureMessageOf([] { ReplaceInFile("NUL", "a", "b"); }),
            "Impossible d'ouvrir le fichier \"\\\\.\\NUL\". Ce n'est pas un fichier ordinaire");
}

}  // namespace
}  // namespace remplacer
