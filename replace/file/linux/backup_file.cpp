// Backups on Unix: every call relative to the folder the file was found in,
// names looked up there without following a link.
#include "replace/file/backup_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "replace/file/linux/file_attributes.h"
#include "replace/file/temporary_name.h"

namespace remplacer {
namespace {

constexpr int kNamingAttempts = 100;

bool SameFile(const struct stat& status, const FileStatus& original) {
  return status.st_dev == original.volume && status.st_ino == original.id;
}

// 0 where `name` is free or a regular file's; a folder or anything else there
// (a link above all) is refused.
int Replaceable(int folder, const std::string& name) {
  struct stat existing {};
  if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  if (S_ISDIR(existing.st_mode)) return EISDIR;
  return S_ISREG(existing.st_mode) ? 0 : EEXIST;
}

// Moves the temporary name `from` over the backup's name, or removes it.
int RenameOverBackup(int folder, const std::string& from, const std::string& backup) {
  int error = Replaceable(folder, backup);
  if (error == 0 && renameat(folder, from.c_str(), folder, backup.c_str()) != 0) error = errno;
  if (error != 0) unlinkat(folder, from.c_str(), 0);
  return error;
}

int CopyContent(int from, int to) {
  std::vector<char> buffer(size_t{1} << 20);
  for (;;) {
    const ssize_t got = read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (int error = WriteFully(to, buffer.data(), static_cast<size_t>(got))) return error;
  }
}

// Content, then what a reader sees of the file, then times: writing clears
// the set-user-ID bits, and moves the times.
int FillCopy(int from, int to) {
  struct stat status {};
  if (fstat(from, &status) != 0) return errno;
  if (int error = CopyContent(from, to)) return error;
  bool writing_clears_some = false;
  if (int error = CarryAttributes(from, status, to, writing_clears_some)) return error;
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  if (futimens(to, times) != 0) return errno;
  return fsync(to) == 0 ? 0 : errno;
}

}  // namespace

int LinkAsBackup(const FileLocation& target, const FileStatus& original,
                 const std::string& backup_name, bool& other_file) {
  const int folder = target.folder();
  const char* name = target.name().c_str();
  if (int error = Replaceable(folder, backup_name)) return error;
  // Where no backup is there yet, the name is given in one call: a stop
  // leaves nothing else behind. Otherwise a temporary name first, renamed
  // over the old backup.
  std::string linked = backup_name;
  int attempt = 0;
  while (linkat(folder, name, folder, linked.c_str(), 0) != 0) {
    if (errno != EEXIST || ++attempt == kNamingAttempts) return errno;
    linked = NewTemporaryName();
  }
  // Linked by name: it must be the file that was read.
  struct stat status {};
  if (fstatat(folder, linked.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(status, original)) {
    unlinkat(folder, linked.c_str(), 0);
    other_file = true;
    return 0;
  }
  return linked == backup_name ? 0 : RenameOverBackup(folder, linked, backup_name);
}

int CopyAsBackup(const FileLocation& target, const FileStatus& original,
                 const std::string& backup_name, bool& other_file) {
  const int folder = target.folder();
  if (int error = Replaceable(folder, backup_name)) return error;
  OwnedFile from(openat(folder, target.name().c_str(),
                        O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!from.valid()) return errno;
  struct stat status {};
  if (fstat(from.get(), &status) != 0) return errno;
  if (!SameFile(status, original)) {
    other_file = true;
    return 0;
  }
  std::string copy;
  OwnedFile to;
  for (int attempt = 0; !to.valid(); ++attempt) {
    copy = NewTemporaryName();
    to.Reset(
        openat(folder, copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!to.valid() && (errno != EEXIST || attempt == kNamingAttempts)) return errno;
  }
  if (int error = FillCopy(from.get(), to.get())) {
    unlinkat(folder, copy.c_str(), 0);
    return error;
  }
  if (int error = RenameOverBackup(folder, copy, backup_name)) return error;
  // The folder is held for lookups only, which no flush takes.
  OwnedFile flushed(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!flushed.valid()) return errno;
  return fsync(flushed.get()) == 0 ? 0 : errno;
}

}  // namespace remplacer
