#include "replace/file/linux/file_attributes.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace remplacer {
namespace {

constexpr char kAccessList[] = "system.posix_acl_access";
constexpr char kCapabilities[] = "security.capability";

// The inode flags (`chattr`) that their owner may set and a new file would not
// have. Append-only and immutable files cannot be rewritten at all.
constexpr int kCarriedFlags = FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL;

bool Unsupported(int error) { return error == ENOTSUP || error == ENOSYS; }

// The names of a file's extended attributes; empty where the file system has
// none. False with errno set on any other failure.
bool AttributeNames(int fd, std::vector<std::string>& names) {
  names.clear();
  std::vector<char> list(256);
  ssize_t size;
  while ((size = flistxattr(fd, list.data(), list.size())) < 0) {
    if (Unsupported(errno)) return true;
    if (errno != ERANGE) return false;
    list.resize(list.size() * 4);
  }
  for (ssize_t at = 0; at < size;) {
    std::string name(list.data() + at);
    at += static_cast<ssize_t>(name.size()) + 1;
    names.push_back(std::move(name));
  }
  return true;
}

bool CopyAttribute(int from, int to, const std::string& name) {
  std::vector<char> value(256);
  ssize_t size;
  while ((size = fgetxattr(from, name.c_str(), value.data(), value.size())) < 0) {
    if (errno != ERANGE) return false;
    value.resize(value.size() * 4);
  }
  return fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(size), 0) == 0;
}

}  // namespace

int CarryAttributes(int from, const struct stat& from_status, int to, bool& writing_clears_some) {
  if (fchown(to, from_status.st_uid, from_status.st_gid) != 0) return errno;
  std::vector<std::string> wanted, present;
  if (!AttributeNames(from, wanted) || !AttributeNames(to, present)) return errno;
  writing_clears_some = (from_status.st_mode & (S_ISUID | S_ISGID)) != 0 ||
                        std::find(wanted.begin(), wanted.end(), kCapabilities) != wanted.end();
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
        fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) {
      return errno;
    }
  }
  // The access list before the mode: the mode alone may let in users the list
  // refuses. Setting the list gives the permission bits the file's own.
  const auto list = std::find(wanted.begin(), wanted.end(), kAccessList);
  if (list != wanted.end()) {
    if (!CopyAttribute(from, to, *list)) return errno;
    wanted.erase(list);
  }
  // After the owner, since a change of owner clears the set-user-ID bits. The
  // list's mask, which the mode rewrites, is the file's group bits already.
  if (fchmod(to, from_status.st_mode & 07777) != 0) return errno;
  for (const std::string& name : wanted) {
    if (!CopyAttribute(from, to, name)) return errno;
  }
  return 0;
}

int CarryFlags(int from, int to) {
  int flags = 0;
  if (ioctl(from, FS_IOC_GETFLAGS, &flags) != 0) {
    return errno == ENOTTY || Unsupported(errno) ? 0 : errno;  // no flags here
  }
  int present = 0;
  if (ioctl(to, FS_IOC_GETFLAGS, &present) != 0) return errno;
  // The folder's own flags may have been handed to the new file: those go too.
  const int wanted = (present & ~kCarriedFlags) | (flags & kCarriedFlags);
  if (wanted == present) return 0;
  return ioctl(to, FS_IOC_SETFLAGS, &wanted) == 0 ? 0 : errno;
}

}  // namespace remplacer
