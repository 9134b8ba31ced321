#pragma once
// What each system gives FileRewrite: a staging file for the new content, and
// the way that content takes the file's place.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "replace/file_rewrite.h"

namespace remplacer {

class FileRewrite::Impl {
 public:
  // Each system's own (unix/file_rewrite.cpp, windows/file_rewrite.cpp); the
  // arguments are FileRewrite's. Throws the create failure.
  static std::unique_ptr<Impl> Create(const std::string& target, const struct stat* original,
                                      const std::string& shown_path);
  virtual ~Impl() = default;

  // The staging file, open for writing at its start.
  virtual int staging_fd() const = 0;
  // Puts the staged content on disk; the file itself is still untouched.
  virtual void FlushStaged() = 0;
  // Puts the flushed content, `size` bytes, in the file's place.
  virtual void PutInPlace(uint64_t size) = 0;
};

}  // namespace remplacer
