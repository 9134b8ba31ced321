#include <chrono>
#include <random>

#include "replace/staging_file.h"

namespace remplacer {

std::string RandomHex(size_t digits) {
  static const char kDigits[] = "0123456789abcdef";
  uint64_t seed;
  try {
    std::random_device random;
    seed = static_cast<uint64_t>(random()) << 32 ^ random();
  } catch (const std::exception&) {
    // No entropy to be had: exclusive creation still keeps names apart, the
    // clock only makes clashes rare.
    seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  std::mt19937_64 mix(seed);
  std::string hex;
  while (hex.size() < digits) {
    uint64_t bits = mix();
    for (int i = 0; i < 16 && hex.size() < digits; ++i, bits >>= 4) hex += kDigits[bits & 15];
  }
  return hex;
}

std::string NewTemporaryName() { return ".remplacer-" + RandomHex(16) + ".tmp"; }

}  // namespace remplacer
