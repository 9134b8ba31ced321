#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "replace/byte_stream.h"
#include "replace/unique_fd.h"

namespace remplacer {

// A regular text file opened for reading. Folders, FIFOs, sockets and devices are
// refused before anything is read (a FIFO would block, a device never ends), and
// a NUL byte fails the read: such files are not text, and rewriting their line
// breaks would corrupt them.
class FileSource : public ByteSource {
 public:
  // `path` is opened (following links); `shown_path` names the file in messages.
  FileSource(const std::string& path, const std::string& shown_path);

  size_t Read(char* buffer, size_t size) override;
  // Reads again bytes from `offset`, wherever the reading has got to; fewer than
  // `size` only at the end of the file.
  size_t ReadAt(uint64_t offset, char* buffer, size_t size);

  // The file is about to be replaced: let the system forget its cached pages as
  // they are read, while the disk is busy with the new ones, rather than all at
  // once when the old file is let go.
  void DropCacheBehind() { drop_cache_ = true; }

  const struct stat& info() const { return info_; }
  uint64_t bytes_read() const { return bytes_read_; }
  const std::string& shown_path() const { return shown_path_; }

 private:
  std::string shown_path_;
  UniqueFd fd_;
  struct stat info_ {};
  uint64_t bytes_read_ = 0;
  bool drop_cache_ = false;
  uint64_t dropped_ = 0;
  static constexpr uint64_t kDropEvery = 8 << 20;
};

}  // namespace remplacer
