#include "replace/cleared_by_writing.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <vector>

namespace remplacer {
namespace {

constexpr char kCapability[] = "security.capability";

}  // namespace

int SaveWhatWritingClears(NativeFile file, ClearedByWriting& saved) {
  struct stat status {};
  if (fstat(file, &status) != 0) return errno;
  saved.mode = status.st_mode & 07777;
  saved.capability.reset();
  std::vector<char> value(64);
  ssize_t size;
  while ((size = fgetxattr(file, kCapability, value.data(), value.size())) < 0) {
    if (errno == ENODATA || errno == ENOTSUP) return 0;
    if (errno != ERANGE) return errno;
    value.resize(value.size() * 4);
  }
  saved.capability.emplace(value.data(), static_cast<size_t>(size));
  return 0;
}

int GiveBackWhatWritingCleared(NativeFile file, const ClearedByWriting& saved) {
  // The capabilities first: setting them is a change of status, which can
  // clear the special bits again.
  if (saved.capability &&
      fsetxattr(file, kCapability, saved.capability->data(), saved.capability->size(), 0) != 0) {
    return errno;
  }
  struct stat status {};
  if (fstat(file, &status) != 0) return errno;
  if ((status.st_mode & 07777) == saved.mode) return 0;
  if (fchmod(file, saved.mode) != 0 || fstat(file, &status) != 0) return errno;
  // A user outside the file's group may not set the set-group-ID bit, and the
  // system drops it without a word.
  return (status.st_mode & 07777) == saved.mode ? 0 : EPERM;
}

}  // namespace remplacer
