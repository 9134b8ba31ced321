#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/folder_entry.h"
#include "replace/name_resolution.h"
#include "replace/native_file.h"
#include "replace/step_hook.h"

namespace remplacer::cli {
namespace {

FileStatus IdentityOf(const struct stat& info) {
  FileStatus status;
  status.type = S_ISREG(info.st_mode)   ? FileStatus::Type::kRegular
                : S_ISDIR(info.st_mode) ? FileStatus::Type::kFolder
                                        : FileStatus::Type::kOther;
  status.volume = info.st_dev;
  status.id = info.st_ino;
  status.owner = info.st_uid;
  return status;
}

// `name` in `base`, a folder opened to be listed, entering no link. 0 or the error.
int OpenFolder(int base, const char* name, std::shared_ptr<const OwnedFile>& folder,
               FileStatus& status) {
  auto opened = std::make_shared<OwnedFile>(
      openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened->valid()) return errno;
  struct stat info {};
  if (fstat(opened->get(), &info) != 0) return errno;
  status = IdentityOf(info);
  folder = std::move(opened);
  return 0;
}

}  // namespace

struct WalkedFolder::Handle {
  std::shared_ptr<const OwnedFile> folder;  // null while closed
  FileStatus status;                        // which folder it is, and its owner
};

WalkedFolder::WalkedFolder(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

WalkedFolder::~WalkedFolder() = default;

int WalkedFolder::OpenNamed(const FileLocation& location, const std::string&,
                            std::unique_ptr<WalkedFolder>& folder) {
  auto handle = std::make_unique<Handle>();
  // The resolver followed the links, the user's own included: what is left
  // is the folder itself, and it must be the one it found.
  if (int error =
          OpenFolder(location.folder(), location.name().c_str(), handle->folder, handle->status)) {
    return error;
  }
  if (location.identity() && !SameFile(*location.identity(), handle->status)) {
    return kFolderReplaced;
  }
  folder.reset(new WalkedFolder(std::move(handle)));
  return 0;
}

int WalkedFolder::OpenChild(const std::string& name, const std::string& path,
                            std::unique_ptr<WalkedFolder>& child) const {
  auto handle = std::make_unique<Handle>();
  if (int error =
          OpenFolder(handle_->folder->get(), name.c_str(), handle->folder, handle->status)) {
    return error;
  }
  if (StepIsUnsafe(handle_->status, handle->status)) {
    const size_t slash = path.rfind('/');
    throw UnsafeStepFailure(path, slash == std::string::npos ? "." : path.substr(0, slash),
                            handle_->status, path, handle->status);
  }
  child.reset(new WalkedFolder(std::move(handle)));
  return 0;
}

int WalkedFolder::List(std::vector<std::pair<std::string, FolderEntry>>& entries) const {
  // The stream takes the descriptor it is given: a copy, so that this one
  // stays for OpenChild.
  const int copy = fcntl(handle_->folder->get(), F_DUPFD_CLOEXEC, 0);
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
      if (fstatat(handle_->folder->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
      }
    }
    entries.emplace_back(name, type == DT_DIR   ? FolderEntry::kFolder
                               : type == DT_LNK ? FolderEntry::kLink
                                                : FolderEntry::kOther);
  }
  closedir(stream);
  ReachStep(RewriteStep::kFolderListed);
  return error;
}

std::shared_ptr<const FileLocation> WalkedFolder::LocationOf(const std::string& name,
                                                             const std::string& path) const {
  std::optional<FileStatus> identity;
  struct stat info {};
  if (fstatat(handle_->folder->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    identity = IdentityOf(info);
  }
  return std::make_shared<FileLocation>(handle_->folder, name, path, identity);
}

size_t WalkedFolder::MostOpenAtOnce() {
  // An eighth of the limit leaves the rest to the files being rewritten.
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
  return std::clamp<size_t>(limit.rlim_cur / 8, 4, 1024);
}

void WalkedFolder::Close() { handle_->folder.reset(); }

bool WalkedFolder::closed() const { return handle_->folder == nullptr; }

int WalkedFolder::Reopen(const WalkedFolder& parent, const std::string& name) {
  FileStatus status;
  std::shared_ptr<const OwnedFile> folder;
  if (int error = OpenFolder(parent.handle_->folder->get(), name.c_str(), folder, status)) {
    return error;
  }
  if (!SameFile(status, handle_->status)) return kFolderReplaced;
  handle_->folder = std::move(folder);
  return 0;
}

}  // namespace remplacer::cli
