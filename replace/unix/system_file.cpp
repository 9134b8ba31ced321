/*
 * Carries out file operations through Linux system calls. Operations such as finding, opening,
 * reading and writing return 0 or the errno value, and hand their results over through reference
 * parameters. Find opens the parent folder once; the later lookups and opens go through that
 * descriptor and the bare name, so they keep to the same folder even if its path is renamed
 * meanwhile. For overwriting, ProbeWritable must come first, since OpenForOverwrite relies on the
 * descriptor it leaves behind.
 */
#include "replace/system_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace remplacer {
namespace {

// Nanoseconds in one number, so that times compare directly: 2 s and 5 ns give 2000000005. The
// cast comes before the multiplication, which would overflow a 32-bit time_t.
int64_t Ticks(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStatus FromStat(const struct stat& info) {
  FileStatus status;
  // A symbolic link seen by StatusAt, which does not follow it, falls under kOther.
  status.type = S_ISREG(info.st_mode)   ? FileStatus::Type::kRegular
                : S_ISDIR(info.st_mode) ? FileStatus::Type::kFolder
                                        : FileStatus::Type::kOther;
  status.volume = info.st_dev;
  status.id = info.st_ino;
  status.size = static_cast<uint64_t>(info.st_size);
  status.modified = Ticks(info.st_mtim);
  status.changed = Ticks(info.st_ctim);
  status.links = info.st_nlink;
  return status;
}

}  // namespace

static_assert(kNoSuchFile == ENOENT);

NativeFile NoFile() { return -1; }
void CloseFile(NativeFile file) { close(file); }

// A rename on Unix can replace a file that is still open; its descriptors keep the old inode.
const bool kOpenFileBlocksReplacement = false;

// `resolved` is written only on success; realpath allocates the result, which has to be freed
// here.
int ResolveLinks(const std::string& path, std::string& resolved) {
  char* found = realpath(path.c_str(), nullptr);
  if (found == nullptr) return errno;
  resolved = found;
  std::free(found);
  return 0;
}

// Splits at the last slash: "/home/a/f.txt" gives "/home/a" and "f.txt", "/f.txt" gives "/" and
// "f.txt", and a bare "f.txt" is looked up in ".". `location` is left alone on failure.
int FileLocation::Find(const std::string& target, std::shared_ptr<const FileLocation>& location) {
  auto found = std::make_shared<FileLocation>();
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  found->path_ = target;
  found->name_ = slash == std::string::npos ? target : target.substr(slash + 1);
  // For lookups only: a folder the user may search but not list is still found.
  found->folder_.Reset(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!found->folder_.valid()) return errno;
  location = std::move(found);
  return 0;
}

int StatusAt(const FileLocation& location, FileStatus& status) {
  struct stat info {};
  if (fstatat(location.folder(), location.name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  status = FromStat(info);
  return 0;
}

int StatusOf(NativeFile file, FileStatus& status) {
  struct stat info {};
  if (fstat(file, &info) != 0) return errno;
  status = FromStat(info);
  return 0;
}

int OpenForReading(const FileLocation& location, OwnedFile& file) {
  // O_NONBLOCK: should a FIFO take the file's place meanwhile, the open must not
  // hang; O_NOFOLLOW: nor may a link put there lead anywhere else.
  file.Reset(openat(location.folder(), location.name().c_str(),
                    O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  return file.valid() ? 0 : errno;
}

// One read, repeated only when a signal interrupts it: `got` may be less than `size`, and is 0 at
// the end of the file.
int ReadAtOffset(NativeFile file, uint64_t offset, char* buffer, size_t size, size_t& got) {
  ssize_t done;
  do {
    done = pread(file, buffer, size, static_cast<off_t>(offset));
  } while (done < 0 && errno == EINTR);
  if (done < 0) return errno;
  got = static_cast<size_t>(done);
  return 0;
}

// Goes on after a short write: if 4 of 10 bytes at offset 100 are taken, the next call writes 6 at
// offset 104.
int WriteAtOffset(NativeFile file, uint64_t offset, const char* data, size_t size) {
  while (size > 0) {
    ssize_t done = pwrite(file, data, size, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    // No progress and no errno: reported as EIO, or the loop could spin forever.
    if (done == 0) return EIO;
    data += done;
    size -= static_cast<size_t>(done);
    offset += static_cast<uint64_t>(done);
  }
  return 0;
}

// Writes at the descriptor's own position and moves it, unlike WriteAtOffset.
int WriteFully(NativeFile file, const char* data, size_t size) {
  while (size > 0) {
    ssize_t done = write(file, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    if (done == 0) return EIO;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return 0;
}

int SetSize(NativeFile file, uint64_t size) {
  return ftruncate(file, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int FlushToDisk(NativeFile file) { return fsync(file) == 0 ? 0 : errno; }

// Starts writing dirty pages without waiting for them to reach the disk, so it does not replace
// FlushToDisk.
void StartWriteBack(NativeFile file, uint64_t offset, uint64_t length) {
  sync_file_range(file, static_cast<off_t>(offset), static_cast<off_t>(length),
                  SYNC_FILE_RANGE_WRITE);
}

// Only a hint, and dirty pages stay cached: the range has to be written back first for its pages
// to go.
void ForgetCachedPages(NativeFile file, uint64_t offset, uint64_t length) {
  posix_fadvise(file, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
}

int ReserveRoom(NativeFile file, uint64_t size) {
  // The size stays as it is: should the copy fail before it starts, the file
  // must not have grown a tail of zero bytes.
  if (fallocate(file, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
  // Without support for reserving, the caller goes on as if it had succeeded, and a later write
  // can still meet a full disk.
  return errno == EOPNOTSUPP ? 0 : errno;
}

FileLock::Result FileLock::TryTake(NativeFile file, const FileStatus&, Kind kind) {
  if (flock(file, (kind == Kind::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) {
    return Result::kTaken;
  }
  // An interrupted attempt counts as busy, so that the caller can simply try again.
  if (errno == EWOULDBLOCK || errno == EINTR) return Result::kBusy;
  return Result::kUnsupported;
}

// The lock belongs to the open file, and goes with it when it is closed.
void FileLock::Release() {}

int ProbeWritable(const FileLocation& location, OwnedFile& file) {
  file.Reset(openat(location.folder(), location.name().c_str(),
                    O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  return file.valid() ? 0 : errno;
}

// Opens nothing: `file` must still hold the writable descriptor from ProbeWritable, and EBADF
// tells that it does not.
int OpenForOverwrite(const FileLocation&, OwnedFile& file) { return file.valid() ? 0 : EBADF; }

}  // namespace remplacer
