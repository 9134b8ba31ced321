#include <vector>

#include "replace/staging_file.h"
#include "replace/system_random.h"

namespace remplacer {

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

std::string NewTemporaryName() { return ".remplacer-" + RandomHex(16) + ".tmp"; }

}  // namespace remplacer
