#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>

#include "cli/folder_entry.h"
#include "cli/hard_link_rule.h"
#include "replace/base/linux/status_of_stat.h"
#include "replace/base/native_file.h"
#include "replace/base/thread_safety.h"
#include "replace/file/name_resolution.h"
#include "replace/file/step_hook.h"

namespace remplacer::cli {
namespace {

// An eighth of the limit on open files, as the files being rewritten need
// the rest; at least 4 (the folder named, two below it, and the folder of a
// file waiting), so that under a limit that leaves room for one file beside
// them, the walk still fits.
size_t FoldersAllowed() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 2048;
  return std::clamp<size_t>(limit.rlim_cur / 8, 4, 2048);
}

// The walk's folders that are open: those on its way down, and those whose
// files wait to be rewritten, each holding its folder. A walk that would open
// more waits for the rewrite to let some go, so that a tree of many folders
// with few files each cannot take every descriptor the run may have.
class OpenFolders {
 public:
  static OpenFolders& Counted() {
    static OpenFolders folders;
    return folders;
  }

  // `name` in `base`, opened to be listed, entering no link. 0 or the error.
  int Open(int base, const char* name, std::shared_ptr<const OwnedFile>& folder,
           FileStatus& status) {
    Take();
    const int descriptor = openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    std::shared_ptr<const OwnedFile> opened(new OwnedFile(descriptor),
                                            [this](const OwnedFile* file) {
                                              delete file;
                                              Release();
                                            });
    if (!opened->valid()) return error;
    struct stat info {};
    if (fstat(opened->get(), &info) != 0) return errno;
    status = StatusOfStat(info);
    folder = std::move(opened);
    return 0;
  }

  std::shared_ptr<const FileLocation> Hold(std::shared_ptr<const FileLocation> location) {
    Take();
    const FileLocation* held = location.get();
    return std::shared_ptr<const FileLocation>(
        held, [this, location = std::move(location)](const FileLocation*) mutable {
          location.reset();
          Release();
        });
  }

  size_t allowed() const { return allowed_; }

 private:
  void Take() EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    lock.Wait(freed_, [this]() REQUIRES(mutex_) { return open_ < allowed_; });
    ++open_;
  }
  void Release() EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    --open_;
    freed_.notify_one();
  }

  const size_t allowed_ = FoldersAllowed();
  Mutex mutex_;
  std::condition_variable freed_;
  size_t open_ GUARDED_BY(mutex_) = 0;
};

int OpenFolder(int base, const char* name, std::shared_ptr<const OwnedFile>& folder,
               FileStatus& status) {
  return OpenFolders::Counted().Open(base, name, folder, status);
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
  if (location.found_status() && !SameFile(*location.found_status(), handle->status)) {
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

std::shared_ptr<const FileLocation> WalkedFolder::LocationOf(
    const std::string& name, const std::string& path, std::string& passed_over_because) const {
  std::optional<FileStatus> found_status;
  struct stat info {};
  if (fstatat(handle_->folder->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    found_status = StatusOfStat(info);
    // The rule judges what this look saw: the rewrite takes this very file or none.
    if (info.st_nlink > 1 &&
        MayBeAnotherUsersHardLink({info.st_nlink, info.st_uid, handle_->status.owner},
                                  geteuid() == 0)) {
      passed_over_because = kAnotherUsersHardLinkSkipped;
    }
  }
  return std::make_shared<FileLocation>(handle_->folder, name, path, found_status);
}

// Half of what may be open at once: the other half for folders whose files
// wait to be rewritten, so that the walk never waits on itself.
std::shared_ptr<const FileLocation> WalkedFolder::Hold(
    std::shared_ptr<const FileLocation> location) {
  return OpenFolders::Counted().Hold(std::move(location));
}

size_t WalkedFolder::MostOpenAtOnce() { return OpenFolders::Counted().allowed() / 2; }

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
