#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cli/folder_entry.h"
#include "cli/hard_link_rule.h"
#include "replace/native_file.h"

namespace remplacer::cli {

struct WalkedFolder::Handle {
  OwnedFile folder;
};

WalkedFolder::WalkedFolder(std::unique_ptr<Handle> handle, std::string linkless_path)
    : handle_(std::move(handle)), linkless_path_(std::move(linkless_path)) {}

WalkedFolder::~WalkedFolder() = default;

int WalkedFolder::OpenNamed(const std::string& path, std::unique_ptr<WalkedFolder>& folder) {
  auto handle = std::make_unique<Handle>();
  handle->folder.Reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!handle->folder.valid()) return errno;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return errno;
  std::string linkless_path = resolved;
  std::free(resolved);
  folder.reset(new WalkedFolder(std::move(handle), std::move(linkless_path)));
  return 0;
}

int WalkedFolder::OpenChild(const std::string& name, const std::string&,
                            std::unique_ptr<WalkedFolder>& child) const {
  auto handle = std::make_unique<Handle>();
  handle->folder.Reset(
      openat(handle_->folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!handle->folder.valid()) return errno;
  const std::string separator = linkless_path_.back() == '/' ? "" : "/";
  child.reset(new WalkedFolder(std::move(handle), linkless_path_ + separator + name));
  return 0;
}

int WalkedFolder::List(std::vector<std::pair<std::string, FolderEntry>>& entries) const {
  // The stream takes the descriptor it is given: a copy, so that this one
  // stays for OpenChild.
  const int copy = fcntl(handle_->folder.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errno;
  DIR* stream = fdopendir(copy);
  if (stream == nullptr) {
    const int error = errno;
    close(copy);
    return error;
  }
  rewinddir(stream);
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(stream);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (fstatat(handle_->folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
      }
    }
    entries.emplace_back(name, type == DT_DIR   ? FolderEntry::kFolder
                               : type == DT_LNK ? FolderEntry::kLink
                                                : FolderEntry::kOther);
  }
  closedir(stream);
  return error;
}

std::optional<FileIdentity> WalkedFolder::IdentifyFile(const std::string& name,
                                                       std::string& passed_over_because) const {
  struct stat info {};
  if (fstatat(handle_->folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  // The rule judges what this look saw: the rewrite takes this very file or none.
  struct stat folder {};
  if (info.st_nlink > 1 && fstat(handle_->folder.get(), &folder) == 0 &&
      MayBeAnotherUsersHardLink({info.st_nlink, info.st_uid, folder.st_uid}, geteuid() == 0)) {
    passed_over_because = kAnotherUsersHardLinkSkipped;
  }
  return FileIdentity{info.st_dev, info.st_ino};
}

}  // namespace remplacer::cli
