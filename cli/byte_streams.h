#pragma once
// Standard streams that carry a text's own bytes.

#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace remplacer::cli {

// On Windows the C library turns each LF written into CR LF and drops the CR of
// each CR LF read: a filter's text and a diff must pass byte for byte.
inline void PassBytesThrough(std::FILE* stream) {
#ifdef _WIN32
  _setmode(_fileno(stream), _O_BINARY);
#else
  (void)stream;  // Unix streams pass bytes as they are
#endif
}

}  // namespace remplacer::cli
