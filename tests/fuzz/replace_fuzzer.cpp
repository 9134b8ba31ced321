// Compares the library's rewriting of a whole file (streamed in small reads) and
// of single lines with the plain restatement in reference.h, anywhere or by
// whole words as a byte of the input picks; any difference aborts, with the
// input decoded.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/differential_check.h"

namespace {

std::string g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Memory-backed where possible: each input rewrites a real file.
  std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  folder += "/remplacer-fuzz-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) std::abort();
  g_file = folder + "/f.txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string difference = remplacer::fuzz::DifferenceFromReference(data, size, g_file);
  if (!difference.empty()) {
    std::fputs(difference.c_str(), stderr);
    std::abort();
  }
  return 0;
}
