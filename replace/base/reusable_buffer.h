#pragma once
// Memory kept from one file to the next.

#include <cstddef>
#include <cstring>
#include <memory>

namespace remplacer {

// Memory for bytes that is kept from one file to the next and grown only when a
// file needs more, so that many small files cost no allocation each. It is never
// zero-filled: every byte is written before it is read, and filling a large
// buffer for a small file would cost more than the file itself.
class ReusableBuffer {
 public:
  // Room for at least `size` bytes, of which the first `keep` keep their value.
  char* Reserve(size_t size, size_t keep = 0) {
    if (size > capacity_) {
      std::unique_ptr<char[]> grown(new char[size]);
      if (keep > 0) std::memcpy(grown.get(), bytes_.get(), keep);
      bytes_ = std::move(grown);
      capacity_ = size;
    }
    return bytes_.get();
  }
  char* data() const { return bytes_.get(); }
  size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t capacity_ = 0;
};

}  // namespace remplacer
