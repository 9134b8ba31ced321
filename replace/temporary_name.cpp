#include <chrono>
#include <random>

#include "replace/staging_file.h"

namespace remplacer {
namespace {

constexpr std::string_view kTemporaryPrefix = ".remplacer-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr size_t kTemporaryDigits = 16;

uint64_t Seed() {
  try {
    std::random_device random;
    return static_cast<uint64_t>(random()) << 32 ^ random();
  } catch (const std::exception&) {
    // No entropy to be had: exclusive creation still keeps names apart, the
    // clock only makes clashes rare.
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

}  // namespace

std::string RandomHex(size_t digits) {
  static const char kDigits[] = "0123456789abcdef";
  // Seeded once a thread: opening the system's entropy source for every name
  // cost a sixth of a run over thousands of small files.
  thread_local std::mt19937_64 mix(Seed());
  std::string hex;
  while (hex.size() < digits) {
    uint64_t bits = mix();
    for (int i = 0; i < 16 && hex.size() < digits; ++i, bits >>= 4) hex += kDigits[bits & 15];
  }
  return hex;
}

std::string NewTemporaryName() {
  return std::string(kTemporaryPrefix) + RandomHex(kTemporaryDigits) +
         std::string(kTemporarySuffix);
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
    return false;
  }
  const std::string_view digits = name.substr(kTemporaryPrefix.size(), kTemporaryDigits);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace remplacer
