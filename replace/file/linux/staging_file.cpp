// The staging file on Unix: anonymous (O_TMPFILE) until it needs a name, so
// that a crash before then leaves nothing behind; named at once where asked
// (StagingName::kAtOnce) and on file systems without anonymous files. Every call is relative to the
// folder opened once, whatever the folder's path names later.
#include "replace/file/staging_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "replace/file/linux/file_attributes.h"
#include "replace/file/temporary_name.h"

namespace remplacer {
namespace {

mode_t ModeForNewFile() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

StagingFile::Naming NamingAfter(int error) {
  if (error == EEXIST) return StagingFile::Naming::kTaken;
  if (error == ENAMETOOLONG) return StagingFile::Naming::kTooLong;
  return StagingFile::Naming::kFailed;
}

// A run's staging file is held by an exclusive flock() for as long as the run
// has it open, which tells every other run that it is not a crash's leftover
// (RemoveLeftovers). False only where another holds it; where the file
// system has no locks, true: no sweep can take it either.
bool HoldAgainstRemoval(int file) {
  return flock(file, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// A copy made since this process started may be one that another run is
// naming at this instant, before it holds it: only older ones are taken for
// leftovers. A crash's copies are older than the run after it.
const struct timespec kProcessStart = [] {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}();

bool MadeBeforeThisProcess(const struct stat& status) {
  return status.st_ctim.tv_sec < kProcessStart.tv_sec ||
         (status.st_ctim.tv_sec == kProcessStart.tv_sec &&
          status.st_ctim.tv_nsec < kProcessStart.tv_nsec);
}

// Whether `name` in `folder` is still the file open as `file`.
bool StillNamed(int folder, const std::string& name, int file) {
  struct stat opened {
  }, named{};
  return fstat(file, &opened) == 0 &&
         fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The folder's part of `path`, as a name of it to show.
std::string FolderPathOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

class UnixStagingFile final : public StagingFile {
 public:
  UnixStagingFile(OwnedFile folder, std::string folder_path, OwnedFile file, std::string name)
      : folder_(std::move(folder)),
        folder_path_(std::move(folder_path)),
        file_(std::move(file)),
        name_(std::move(name)) {}
  ~UnixStagingFile() override {
    if (!name_.empty()) unlinkat(folder_.get(), name_.c_str(), 0);
  }

  NativeFile file() override { return file_.get(); }
  Naming GiveName(const std::string& name, int& error) override;
  bool named() const override { return !name_.empty(); }
  std::string path() const override { return PathOf(name_); }
  void Forget() override { name_.clear(); }
  int FlushFolder() override {
    if (fsync(folder_.get()) != 0) return errno;
    // Where a folder's flush may reach nothing beneath (FUSE), the file's own
    // flush takes its last name there: on a journaled file system beneath, the
    // rename is in the transaction that changed the file's status time.
    if (FlushesReachTheDisk(file_.get())) return 0;
    return fsync(file_.get()) == 0 ? 0 : errno;
  }
  void RemoveLeftovers(std::vector<std::string>& removed) override;

  int TakeAttributesOf(NativeFile original) override {
    struct stat status {};
    if (fstat(original, &status) != 0) return errno;
    if (int error = CarryAttributes(original, status, file_.get(), writing_clears_taken_)) {
      return error;
    }
    return CarryFlags(original, file_.get());
  }
  int RetakeAttributesClearedByWriting(NativeFile original) override {
    return writing_clears_taken_ ? TakeAttributesOf(original) : 0;
  }
  int TakeNewFileAttributes() override {
    return fchmod(file_.get(), ModeForNewFile()) == 0 ? 0 : errno;
  }

  int ReplaceByName(const FileLocation& target) override {
    if (renameat(folder_.get(), name_.c_str(), folder_.get(), target.name().c_str()) != 0) {
      return errno;  // the name stays the staging file's, and is removed with it
    }
    name_.clear();
    return 0;
  }

  // In `folder`, looked up from `base` (the location's folder, or none);
  // `anonymous` where the file system allows.
  static std::unique_ptr<StagingFile> Create(int base, const std::string& folder,
                                             const std::string& folder_path, bool anonymous,
                                             int& error);

 private:
  bool Link(const std::string& name, int& error);
  bool Rename(const std::string& name, int& error);
  // The whole path of `name` in its folder.
  std::string PathOf(const std::string& name) const {
    return folder_path_ == "/" ? "/" + name : folder_path_ + "/" + name;
  }

  OwnedFile folder_;
  std::string folder_path_;
  OwnedFile file_;
  std::string name_;  // empty while anonymous or once forgotten
  // What TakeAttributesOf gave includes what a write takes back.
  bool writing_clears_taken_ = false;
};

StagingFile::Naming UnixStagingFile::GiveName(const std::string& name, int& error) {
  if (!name_.empty()) {
    // Named from the start (StagingName::kAtOnce, or a file system without
    // anonymous files, and perhaps without links either): renamed, since a
    // temporary name left by a run that ended is taken for a crash's leftover.
    if (!Rename(name, error)) return NamingAfter(error);
    name_ = name;
    return Naming::kNamed;
  }
  if (!Link(name, error)) return NamingAfter(error);
  name_ = name;
  return Naming::kNamed;
}

bool UnixStagingFile::Rename(const std::string& name, int& error) {
  if (renameat2(folder_.get(), name_.c_str(), folder_.get(), name.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system that cannot refuse to replace: the name is random, and
    // looked at first.
    struct stat existing {};
    if (fstatat(folder_.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      error = EEXIST;
      return false;
    }
    if (renameat(folder_.get(), name_.c_str(), folder_.get(), name.c_str()) == 0) return true;
  }
  error = errno;
  return false;
}

bool UnixStagingFile::Link(const std::string& name, int& error) {
  if (linkat(file_.get(), "", folder_.get(), name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == ENOENT || errno == EPERM) {
    // Linking by descriptor needs a privilege; the /proc name does not.
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    if (linkat(AT_FDCWD, self.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
  }
  error = errno;
  return false;
}

void UnixStagingFile::RemoveLeftovers(std::vector<std::string>& removed) {
  // The listing has a descriptor of its own; every call below is relative to
  // the folder opened once.
  const int listed = fcntl(folder_.get(), F_DUPFD_CLOEXEC, 0);
  if (listed < 0) return;
  DIR* listing = fdopendir(listed);
  if (listing == nullptr) {
    close(listed);
    return;
  }
  rewinddir(listing);  // the offset is the folder's own descriptor's too
  const uid_t user = geteuid();
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!IsTemporaryName(name) || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)) {
      continue;
    }
    OwnedFile file(openat(folder_.get(), entry->d_name,
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    struct stat opened {};
    if (!file.valid() || fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_nlink != 1 || (opened.st_uid != user && user != 0) ||
        !MadeBeforeThisProcess(opened)) {
      continue;
    }
    // Held by a run in progress, or on a file system without locks: kept.
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Still the file that was locked: another sweep may have removed it meanwhile.
    struct stat named {};
    if (fstatat(folder_.get(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
      continue;
    }
    if (unlinkat(folder_.get(), entry->d_name, 0) == 0) {
      removed.push_back(PathOf(std::string(name)));
    }
  }
  closedir(listing);
}

std::unique_ptr<StagingFile> UnixStagingFile::Create(int base, const std::string& folder_name,
                                                     const std::string& folder_path, bool anonymous,
                                                     int& error) {
  OwnedFile folder(openat(base, folder_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) {
    error = errno;
    return nullptr;
  }
  // An append-only folder (`chattr +a`) would keep every name given there.
  int flags = 0;
  if (ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0) {
    error = EPERM;
    return nullptr;
  }
  OwnedFile file;
  if (anonymous) {
    file.Reset(openat(folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file.valid()) {
      // Held before it has a name: no later run removes it once it has one.
      HoldAgainstRemoval(file.get());
      return std::make_unique<UnixStagingFile>(std::move(folder), folder_path, std::move(file), "");
    }
    // File systems without anonymous files: a named one, removed on every path out.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      error = errno;
      return nullptr;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = NewTemporaryName();
    file.Reset(openat(folder.get(), name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.valid()) {
      const bool held = HoldAgainstRemoval(file.get());
      if (held && StillNamed(folder.get(), name, file.get())) {
        return std::make_unique<UnixStagingFile>(std::move(folder), folder_path, std::move(file),
                                                 std::move(name));
      }
      // A sweep took it for a leftover in the moment before it was held, and
      // removes it, or already has and let it go: another name.
      if (!held) unlinkat(folder.get(), name.c_str(), 0);
      continue;
    }
    if (errno != EEXIST) break;
  }
  error = errno;
  return nullptr;
}

}  // namespace

std::unique_ptr<StagingFile> StagingFile::CreateBeside(const FileLocation& target,
                                                       StagingName naming, int& error) {
  // The very folder the file was found in, whatever its path names now.
  return UnixStagingFile::Create(target.folder(), ".", FolderPathOf(target.path()),
                                 naming == StagingName::kWhenPlaced, error);
}

std::unique_ptr<StagingFile> StagingFile::CreateInTemporaryFolder(int& error) {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  return UnixStagingFile::Create(AT_FDCWD, folder, folder, /*anonymous=*/true, error);
}

// A rename on Unix passes whoever holds the file open.
bool HeldOpenElsewhere(int) { return false; }

bool NameCannotBeReplaced(int error) { return error == EBUSY || error == EXDEV; }

}  // namespace remplacer
