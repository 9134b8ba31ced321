// The fuzzer's seeds, decoded and compared with the reference as the fuzzer
// does, on every system: Windows has its own code pages and file calls, and
// the fuzzer runs on Linux only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/differential_check.h"
#include "tests/test_support.h"

namespace remplacer::testing {
namespace {

// The seeds' folder as this system names it: Wine shows the Unix root as drive Z:.
std::string CorpusFolder() {
  std::string path = REMPLACER_FUZZ_CORPUS;
#ifdef _WIN32
  if (path.starts_with("/")) path = "Z:" + path;
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

using FuzzCorpusReplayTest = TempFolderTest;

TEST_F(FuzzCorpusReplayTest, EverySeedRewritesAsTheReferenceDoes) {
  std::vector<std::filesystem::path> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusFolder()))
    seeds.push_back(entry.path());
  ASSERT_FALSE(seeds.empty()) << "no seed in " << CorpusFolder();
  std::sort(seeds.begin(), seeds.end());
  const std::string file = PathOf("seed.txt");
  for (const std::filesystem::path& seed : seeds) {
    const std::string bytes = ReadFile(seed.string());
    const std::string difference = fuzz::DifferenceFromReference(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file);
    EXPECT_TRUE(difference.empty()) << "seed " << seed.filename().string() << ": " << difference;
  }
}

}  // namespace
}  // namespace remplacer::testing
