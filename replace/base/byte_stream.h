#pragma once
// Where bytes come from and go to.

#include <cstddef>

namespace remplacer {

// Where the line reader takes its bytes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to `size` bytes; 0 means the end. Throws Failure.
  virtual size_t Read(char* buffer, size_t size) = 0;
};

// Where the line writer puts its bytes.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `size` bytes or throws Failure.
  virtual void Write(const char* data, size_t size) = 0;
};

}  // namespace remplacer
