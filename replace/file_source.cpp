/*
 * Opens a file once it is known to be regular, then reads it in two ways. Read moves forward and
 * counts its bytes; ReadAt leaves both position and count alone.
 */
#include "replace/file_source.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "replace/failure.h"

namespace remplacer {
namespace {

void RefuseNonRegular(const struct stat& info, const std::string& shown_path) {
  if (S_ISDIR(info.st_mode)) throw FolderFailure(shown_path);
  if (!S_ISREG(info.st_mode)) throw NotRegularFileFailure(shown_path);
}

}  // namespace

FileSource::FileSource(const std::string& path, const std::string& shown_path)
    : shown_path_(shown_path) {
  // Look before opening: opening a device can have effects of its own.
  if (stat(path.c_str(), &info_) != 0) throw OpenFailure(shown_path, errno);
  RefuseNonRegular(info_, shown_path);
  // O_NONBLOCK: should a FIFO take the file's place meanwhile, the open must not hang.
  fd_.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd_.valid()) throw OpenFailure(shown_path, errno);
  // Asked again of the descriptor, since the path may have changed hands after the first look;
  // info_ then describes the file really opened.
  if (fstat(fd_.get(), &info_) != 0) throw OpenFailure(shown_path, errno);
  RefuseNonRegular(info_, shown_path);
}

size_t FileSource::Read(char* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(fd_.get(), buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw OpenFailure(shown_path_, errno);  // the user knows one failure to read
  size_t count = static_cast<size_t>(got);
  // Checked before the bytes are counted; ReadAt makes no such check.
  if (memchr(buffer, '\0', count) != nullptr) throw NulByteFailure(shown_path_);
  bytes_read_ += count;
  // Dropped in ranges of at least 8 MiB: with reads of 1 MiB, the eighth drops bytes 0 to 8 MiB
  // and the sixteenth the next 8.
  if (drop_cache_ && bytes_read_ - dropped_ >= kDropEvery) {
    posix_fadvise(fd_.get(), static_cast<off_t>(dropped_),
                  static_cast<off_t>(bytes_read_ - dropped_), POSIX_FADV_DONTNEED);
    dropped_ = bytes_read_;
  }
  return count;
}

size_t FileSource::ReadAt(uint64_t offset, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd_.get(), buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw OpenFailure(shown_path_, errno);
    // End of file: the caller gets the shorter count, not a failure.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace remplacer
