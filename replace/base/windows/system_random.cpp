#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <random>

#include "replace/base/system_random.h"

namespace remplacer {

void FillWithSystemRandom(unsigned char* bytes, size_t size) {
  if (BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) ==
      0) {
    return;
  }
  // Never seen to fail; the C++ library's device asks the system too.
  std::random_device device;
  for (; size > 0; --size) *bytes++ = static_cast<unsigned char>(device());
}

}  // namespace remplacer
