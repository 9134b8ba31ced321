#include "replace/file_source.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "replace/failure.h"

namespace remplacer {
namespace {

void RefuseNonRegular(const struct stat& info, const std::string& shown_path) {
  if (S_ISDIR(info.st_mode)) throw FolderFailure(shown_path);
  if (!S_ISREG(info.st_mode)) throw NotRegularFileFailure(shown_path);
}

}  // namespace

FileSource::FileSource(const std::string& path, const std::string& shown_path)
    : path_(path), shown_path_(shown_path) {
  Open();
}

void FileSource::Open() {
  // Look before opening: opening a device can have effects of its own.
  if (stat(path_.c_str(), &info_) != 0) throw OpenFailure(shown_path_, errno);
  RefuseNonRegular(info_, shown_path_);
  // O_NONBLOCK: should a FIFO take the file's place meanwhile, the open must not hang.
  fd_.Reset(open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd_.valid()) throw OpenFailure(shown_path_, errno);
  if (fstat(fd_.get(), &info_) != 0) throw OpenFailure(shown_path_, errno);
  RefuseNonRegular(info_, shown_path_);
}

bool FileSource::Lock(LockKind kind, const std::function<bool()>& cancelled,
                      const std::function<void()>& waiting) {
  const int operation = (kind == LockKind::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    if (flock(fd_.get(), operation) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) return true;  // no locks here: as before
      // Polled rather than waited for, so that a cancel is heard at once.
      if (cancelled && cancelled()) return false;
      if (!told && waiting && std::chrono::steady_clock::now() - start >= std::chrono::seconds(1)) {
        told = true;
        waiting();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    struct stat at_path {};
    if (stat(path_.c_str(), &at_path) == 0 && at_path.st_dev == info_.st_dev &&
        at_path.st_ino == info_.st_ino) {
      // What was read before the lock may have changed while waiting for it.
      if (fstat(fd_.get(), &info_) != 0) throw OpenFailure(shown_path_, errno);
      return true;
    }
    Open();  // the rewrite that held the lock put a new file in the old one's place
  }
}

size_t FileSource::Read(char* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(fd_.get(), buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw OpenFailure(shown_path_, errno);  // the user knows one failure to read
  size_t count = static_cast<size_t>(got);
  if (memchr(buffer, '\0', count) != nullptr) throw NulByteFailure(shown_path_);
  bytes_read_ += count;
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
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace remplacer
