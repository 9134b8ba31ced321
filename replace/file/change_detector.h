#pragma once
// Leaving a file alone when its new content is the same as the old.

#include <cstdint>

#include "replace/base/byte_stream.h"
#include "replace/base/reusable_buffer.h"
#include "replace/file/file_source.h"

namespace remplacer {

// Stands between the new content and the rewrite, and holds the new content
// back for as long as it repeats the old content byte for byte: a file that
// would come out the same is then never rewritten, and keeps its inode, times,
// links and metadata. From the first difference on, the rewrite gets the old
// bytes that were held back, read again from the file, then everything else.
class ChangeDetector final : public ByteSink {
 public:
  // `scratch` holds old bytes while they are compared or copied.
  ChangeDetector(FileSource& original, ByteSink& rewrite, ReusableBuffer& scratch);

  void Write(const char* data, size_t size) override;
  // After the last write: a new content that is the start of the old one (a
  // last word replaced by nothing, its line kept without a break) differs by
  // its end alone, and the bytes held back are passed on now.
  void Finish();
  // After Finish: whether the new content is the old one.
  bool Unchanged() const;

 private:
  // Compares with the old bytes at the same place; false from the first difference.
  bool SameAsOriginal(const char* data, size_t size);
  // From the first difference on: what was held back goes to the rewrite.
  void StartChange();
  void PassOnHeldBack();

  static constexpr size_t kChunk = 1 << 20;
  FileSource& original_;
  ByteSink& rewrite_;
  ReusableBuffer& scratch_;
  bool changed_ = false;
  uint64_t held_back_ = 0;  // bytes written so far while nothing had changed
};

}  // namespace remplacer
