#pragma once
// A file as the system's own calls know it, owned.

#include <utility>

namespace remplacer {

// A descriptor on Unix, a HANDLE on Windows.
#ifdef _WIN32
using NativeFile = void*;
#else
using NativeFile = int;
#endif

// The value no open file has (-1 on Unix, INVALID_HANDLE_VALUE on Windows).
NativeFile NoFile();
void CloseFile(NativeFile file);

// An open file, closed when it goes out of scope, on success and failure alike.
class OwnedFile {
 public:
  OwnedFile() : file_(NoFile()) {}
  explicit OwnedFile(NativeFile file) : file_(file) {}
  OwnedFile(OwnedFile&& other) noexcept : file_(std::exchange(other.file_, NoFile())) {}
  OwnedFile& operator=(OwnedFile&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.file_, NoFile()));
    return *this;
  }
  ~OwnedFile() { Reset(); }

  NativeFile get() const { return file_; }
  bool valid() const { return file_ != NoFile(); }
  void Reset(NativeFile file = NoFile()) {
    if (valid()) CloseFile(file_);
    file_ = file;
  }

 private:
  NativeFile file_;
};

}  // namespace remplacer
