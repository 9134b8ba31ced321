#include "replace/file/temporary_name.h"

#include <string>
#include <string_view>
#include <vector>

#include "replace/base/system_random.h"

namespace remplacer {
namespace {

constexpr std::string_view kTemporaryPrefix = ".remplacer-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr size_t kTemporaryDigits = 16;

}  // namespace

std::string RandomHex(size_t digits) {
  static const char kDigits[] = "0123456789abcdef";
  // Asked of the system for every name: names drawn from a generator seeded
  // once let another user who saw a few thousand of them plant the next ones
  // beforehand, and push every file onto the slower, non-atomic path. One call
  // costs less than a microsecond, next to the file's own creation.
  std::vector<unsigned char> bytes((digits + 1) / 2);
  FillWithSystemRandom(bytes.data(), bytes.size());
  std::string hex;
  hex.reserve(digits);
  for (size_t i = 0; i < digits; ++i) hex += kDigits[(bytes[i / 2] >> (i % 2 * 4)) & 15];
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
