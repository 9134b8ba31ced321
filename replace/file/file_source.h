#pragma once
// Reading the file to be rewritten.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "replace/base/byte_stream.h"
#include "replace/base/file_status.h"
#include "replace/base/native_file.h"
#include "replace/base/system_file.h"

namespace remplacer {

// A regular text file opened for reading. Folders, FIFOs, sockets and devices are
// refused before anything is read (a FIFO would block, a device never ends), so
// is a file that starts with a UTF-16 or UTF-32 byte-order mark, and a NUL byte
// fails the read: such files are not text, and rewriting their line breaks
// would corrupt them.
class FileSource : public ByteSource {
 public:
  // `shown_path` names the file in messages.
  FileSource(std::shared_ptr<const FileLocation> location, const std::string& shown_path);

  // Reads on from where the last read ended.
  size_t Read(char* buffer, size_t size) override;
  // Reads again bytes from `offset`, wherever the reading has got to; fewer than
  // `size` only at the end of the file.
  size_t ReadAt(uint64_t offset, char* buffer, size_t size);
  // Nothing more will be read: where an open file would keep the new content
  // from taking its place (Windows), it is let go. The lock stays.
  void FinishReading();

  using LockKind = FileLock::Kind;
  // Takes the file's advisory lock, so that two rewrites of one file (by this
  // program or another that takes the lock) follow each other instead of one
  // losing the other's work. Waits while another holds it, asking `cancelled`
  // as it goes (false then), and calls `waiting`, if set, once when the wait has
  // lasted `waiting_after`. Throws LockedFailure once `longest_wait` has passed,
  // if given (at once for 0). Once locked, the file is the one the path names: a
  // rewrite that went before may have put a new file in its place, which is
  // then opened instead. Where the file system has no locks, goes on without.
  bool Lock(LockKind kind, const std::function<bool()>& cancelled,
            const std::function<void()>& waiting, std::chrono::milliseconds waiting_after,
            std::optional<std::chrono::milliseconds> longest_wait = std::nullopt);

  // The file is about to be replaced: let the system forget its cached pages as
  // they are read, while the disk is busy with the new ones, rather than all at
  // once when the old file is let go.
  void DropCacheBehind() { drop_cache_ = true; }

  // The file open for reading; none once let go (FinishReading, on Windows).
  NativeFile file() const { return file_.get(); }
  // As it was when opened, and again once locked.
  const FileStatus& status() const { return status_; }
  uint64_t bytes_read() const { return bytes_read_; }
  const std::string& shown_path() const { return shown_path_; }

 private:
  void Open();
  void Refuse(const FileStatus& status) const;
  void RefuseWideText(const char* data, size_t size);

  std::shared_ptr<const FileLocation> location_;
  std::string shown_path_;
  OwnedFile file_;  // open from Open() to FinishReading()
  FileLock lock_;
  FileStatus status_;
  uint64_t bytes_read_ = 0;  // the next Read starts here
  // The file's first bytes, as far as a byte-order mark reaches.
  static constexpr size_t kMarkLength = 4;
  std::string start_;
  bool drop_cache_ = false;
  uint64_t dropped_ = 0;  // pages before this offset were let go
  static constexpr uint64_t kDropEvery = 8 << 20;
};

}  // namespace remplacer
