#include "replace/base/system_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "replace/base/linux/status_of_stat.h"

namespace remplacer {
namespace {

int64_t Ticks(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// /proc and /sys show kernel settings as empty ordinary files.
bool OnPseudoFileSystem(const struct statfs& system) {
  return system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC;
}

// Like every file system with no disk of its own, /proc and /sys have device
// numbers without a major: a file on a disk is on neither, and its file system
// need not be asked (a call saved for each of many files).
bool MayBeOnPseudoFileSystem(const struct stat& info) { return major(info.st_dev) == 0; }

}  // namespace

FileStatus StatusOfStat(const struct stat& info) {
  FileStatus status;
  status.type = S_ISREG(info.st_mode)   ? FileStatus::Type::kRegular
                : S_ISDIR(info.st_mode) ? FileStatus::Type::kFolder
                                        : FileStatus::Type::kOther;
  status.volume = info.st_dev;
  status.id = info.st_ino;
  status.size = static_cast<uint64_t>(info.st_size);
  status.modified = Ticks(info.st_mtim);
  status.changed = Ticks(info.st_ctim);
  status.links = info.st_nlink;
  status.owner = info.st_uid;
  return status;
}

static_assert(kNoSuchFile == ENOENT);

bool OutOfRoom(int error) { return error == ENOSPC || error == EDQUOT; }

bool OutOfOpenFiles(int error) { return error == EMFILE || error == ENFILE; }

NativeFile NoFile() { return -1; }
void CloseFile(NativeFile file) { close(file); }

const bool kOpenFileBlocksReplacement = false;

int StatusAt(const FileLocation& location, FileStatus& status) {
  struct stat info {};
  if (fstatat(location.folder(), location.name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  status = StatusOfStat(info);
  // A file is on its folder's file system, unless mounted there on its own:
  // StatusOf, on the open file, sees that case too.
  struct statfs system {};
  if (MayBeOnPseudoFileSystem(info) && fstatfs(location.folder(), &system) == 0 &&
      OnPseudoFileSystem(system)) {
    status.type = FileStatus::Type::kOther;
  }
  return 0;
}

int StatusOf(NativeFile file, FileStatus& status) {
  struct stat info {};
  if (fstat(file, &info) != 0) return errno;
  status = StatusOfStat(info);
  if (!MayBeOnPseudoFileSystem(info)) return 0;
  struct statfs system {};
  if (fstatfs(file, &system) != 0) return errno;
  if (OnPseudoFileSystem(system)) status.type = FileStatus::Type::kOther;
  return 0;
}

int OpenForReading(const FileLocation& location, OwnedFile& file) {
  // O_NONBLOCK: should a FIFO take the file's place meanwhile, the open must not
  // hang; O_NOFOLLOW: nor may a link put there lead anywhere else.
  file.Reset(openat(location.folder(), location.name().c_str(),
                    O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  return file.valid() ? 0 : errno;
}

int ReadAtOffset(NativeFile file, uint64_t offset, char* buffer, size_t size, size_t& got) {
  ssize_t done;
  do {
    done = pread(file, buffer, size, static_cast<off_t>(offset));
  } while (done < 0 && errno == EINTR);
  if (done < 0) return errno;
  got = static_cast<size_t>(done);
  return 0;
}

int WriteAtOffset(NativeFile file, uint64_t offset, const char* data, size_t size) {
  while (size > 0) {
    ssize_t done = pwrite(file, data, size, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    if (done == 0) return EIO;
    data += done;
    size -= static_cast<size_t>(done);
    offset += static_cast<uint64_t>(done);
  }
  return 0;
}

int WriteAtEnd(NativeFile file, uint64_t end, const char* data, size_t size) {
  while (size > 0) {
    iovec piece{const_cast<char*>(data), size};
    ssize_t done = pwritev2(file, &piece, 1, -1, RWF_APPEND);
    if (done < 0 && errno == EINTR) continue;
    // A kernel or file system without appends by call: at the end as it was.
    if (done < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
      return WriteAtOffset(file, end, data, size);
    }
    if (done < 0) return errno;
    if (done == 0) return EIO;
    data += done;
    size -= static_cast<size_t>(done);
    end += static_cast<uint64_t>(done);
  }
  return 0;
}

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

// Since Linux 5.8 syncfs reports the write errors of the file system's files.
int FlushFileSystem(NativeFile file) { return syncfs(file) == 0 ? 0 : errno; }
bool FileSystemsFlushAtOnce() { return true; }

// Measured on loop images, a tree of headers and a folder of tiny files (bench/):
// btrfs did best at 3 to 5 times its commit's cost (15 to 30 ms), xfs at 3 to
// 5 times its log force's (2 to 5 ms); ext4 did worse with any wait.
unsigned FlushSpacing(NativeFile file) {
  struct statfs system {};
  if (fstatfs(file, &system) != 0) return 0;
  switch (system.f_type) {
    case BTRFS_SUPER_MAGIC:
      return 4;
    case XFS_SUPER_MAGIC:
      return 3;
    default:
      return 0;
  }
}

// Shown by power cuts in the tests, on loop images: an overlay's flushes flush
// its upper layer (over ext4 and xfs), while FUSE's syncfs reaches nothing
// beneath it, and bindfs passes no folder's flush on.
bool FlushesReachTheDisk(NativeFile file) {
  struct statfs system {};
  if (fstatfs(file, &system) != 0) return false;
  switch (system.f_type) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

int WriteStraightToDisk(NativeFile file, bool on) {
  const int flags = fcntl(file, F_GETFL);
  if (flags < 0) return errno;
  return fcntl(file, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0 ? 0 : errno;
}

void StartWriteBack(NativeFile file, uint64_t offset, uint64_t length) {
  sync_file_range(file, static_cast<off_t>(offset), static_cast<off_t>(length),
                  SYNC_FILE_RANGE_WRITE);
}

void ForgetCachedPages(NativeFile file, uint64_t offset, uint64_t length) {
  posix_fadvise(file, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
}

int ReserveRoom(NativeFile file, uint64_t size) {
  // The size stays as it is: should the copy fail before it starts, the file
  // must not have grown a tail of zero bytes.
  if (fallocate(file, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
  return errno == EOPNOTSUPP ? 0 : errno;
}

FileLock::Result FileLock::TryTake(NativeFile file, const FileStatus&, Kind kind) {
  if (flock(file, (kind == Kind::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) {
    return Result::kTaken;
  }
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

int OpenForOverwrite(const FileLocation&, OwnedFile& file) { return file.valid() ? 0 : EBADF; }

}  // namespace remplacer
