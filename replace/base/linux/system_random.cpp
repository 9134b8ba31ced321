#include "replace/base/system_random.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace remplacer {

void FillWithSystemRandom(unsigned char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t got = getrandom(bytes, size, 0);
    if (got > 0) {
      bytes += got;
      size -= static_cast<size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      break;  // a kernel without the call (before Linux 3.17)
    }
  }
  if (size == 0) return;
  // The C++ library's device reads /dev/urandom there.
  std::random_device device;
  for (; size > 0; --size) *bytes++ = static_cast<unsigned char>(device());
}

}  // namespace remplacer
