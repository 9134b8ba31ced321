#include "replace/file/cleared_by_writing.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace remplacer {
namespace {

constexpr char kCapability[] = "security.capability";

bool InGroup(gid_t group) {
  if (getegid() == group) return true;
  std::vector<gid_t> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
  const int count = getgroups(static_cast<int>(groups.size()), groups.data());
  return std::find(groups.begin(), groups.begin() + std::max(count, 0), group) !=
         groups.begin() + std::max(count, 0);
}

// Whether the special bits that writing clears can be set again: only the
// owner may change a mode (root may always), and the kernel silently drops the
// set-group-ID bit of a group the owner is not in.
bool SpecialBitsCanComeBack(const struct stat& status) {
  if ((status.st_mode & (S_ISUID | S_ISGID)) == 0 || geteuid() == 0) return true;
  if (status.st_uid != geteuid()) return false;
  return (status.st_mode & S_ISGID) == 0 || InGroup(status.st_gid);
}

}  // namespace

int SaveWhatWritingClears(NativeFile file, ClearedByWriting& saved) {
  struct stat status {};
  if (fstat(file, &status) != 0) return errno;
  saved.mode = status.st_mode & 07777;
  saved.capability.reset();
  // Asked before anything is written: once the file is overwritten, a
  // privilege that cannot come back is lost.
  if (!SpecialBitsCanComeBack(status)) return EPERM;
  std::vector<char> value(64);
  ssize_t size;
  while ((size = fgetxattr(file, kCapability, value.data(), value.size())) < 0) {
    if (errno == ENODATA || errno == ENOTSUP) return 0;
    if (errno != ERANGE) return errno;
    value.resize(value.size() * 4);
  }
  saved.capability.emplace(value.data(), static_cast<size_t>(size));
  // Setting them takes a privilege the owner may lack; tried now with the
  // value they already have, it changes nothing.
  return fsetxattr(file, kCapability, value.data(), static_cast<size_t>(size), 0) == 0 ? 0 : errno;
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
