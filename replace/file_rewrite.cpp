/*
 * Passes the new content through a background writer into the system's staging file, then has it
 * flushed before it takes the file's place.
 */
#include "replace/file_rewrite.h"

#include "replace/background_writer.h"
#include "replace/file_rewrite_impl.h"

namespace remplacer {

FileRewrite::FileRewrite(const std::string& target, const struct stat* original,
                         const std::string& shown_path)
    : impl_(Impl::Create(target, original, shown_path)) {}

FileRewrite::~FileRewrite() = default;

void FileRewrite::Write(const char* data, size_t size) {
  // Made at the first write, so an empty rewrite commits without one.
  if (!writer_) writer_ = std::make_unique<BackgroundWriter>(impl_->staging_fd());
  writer_->Write(data, size);
  size_ += size;
}

void FileRewrite::Flush() {
  if (writer_) writer_->Finish();
  writer_.reset();
  impl_->FlushStaged();
  flushed_ = true;
}

void FileRewrite::Commit() {
  if (!flushed_) Flush();
  impl_->PutInPlace(size_);
}

}  // namespace remplacer
