// The names staging files are given, on every system: their shape, and that
// their random part does not repeat. That it comes from the system's own
// source is checked on Linux, through the fault library
// (reliability/fault_injection_test.cpp).
#include "replace/file/temporary_name.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace remplacer {
namespace {

TEST(TemporaryNameTest, NamesAreHiddenHexAndNeverRepeat) {
  const std::regex shape(R"(\.remplacer-[0-9a-f]{16}\.tmp)");
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = NewTemporaryName();
    EXPECT_TRUE(std::regex_match(name, shape)) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 1000u);
  for (size_t digits : {size_t{1}, size_t{7}, size_t{8}}) {
    const std::string hex = RandomHex(digits);
    EXPECT_EQ(hex.size(), digits);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
  }
}

}  // namespace
}  // namespace remplacer
