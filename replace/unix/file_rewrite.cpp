#include "replace/file_rewrite.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "replace/failure.h"
#include "replace/file_rewrite_impl.h"
#include "replace/unique_fd.h"
#include "replace/unix/file_attributes.h"
#include "replace/unix/signal_deferral.h"
#include "replace/unix/staging_file.h"

namespace remplacer {
namespace {

// One way of putting the staged content in the file's place.
class Placement {
 public:
  virtual ~Placement() = default;
  // Before the staged content is flushed, so that what is done here is flushed too.
  virtual void PrepareForFlush(StagingFile&) {}
  // Once the staged content is on disk and the file is known to be unchanged.
  virtual void PutInPlace(StagingFile& staging, uint64_t size) = 0;
};

mode_t ModeForNewFile() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Atomic: the rename swaps the whole file at once. The staged file was given
// the original's owner, mode, access list and attributes when the rewrite was
// chosen; they are given again here, since writing clears some of them (the
// set-user-ID bits, file capabilities).
class ByRename : public Placement {
 public:
  ByRename(int folder, std::string name, int original_fd, const struct stat* original,
           std::string shown_path)
      : folder_(folder),
        name_(std::move(name)),
        original_fd_(original_fd),
        original_(original),
        shown_path_(std::move(shown_path)) {}

  void PrepareForFlush(StagingFile& staging) override {
    int error = original_ != nullptr ? CarryAttributes(original_fd_, *original_, staging.fd())
                : fchmod(staging.fd(), ModeForNewFile()) != 0 ? errno
                                                              : 0;
    if (error != 0) throw CreateFailure(shown_path_, error);
  }

  void PutInPlace(StagingFile& staging, uint64_t) override {
    int error = 0;
    if (!staging.GiveName(NewTemporaryName, error)) throw CreateFailure(shown_path_, error);
    if (renameat(folder_, staging.name().c_str(), folder_, name_.c_str()) != 0) {
      throw CreateFailure(shown_path_, errno);  // the staging file removes its name
    }
    staging.Forget();
    // Makes the rename itself durable; the file is whole whether or not this succeeds.
    fsync(folder_);
  }

 private:
  int folder_;
  std::string name_;
  int original_fd_;
  const struct stat* original_;
  std::string shown_path_;
};

// Keeps the inode, and with it every name, the owner and all that the inode
// carries. Not atomic: see the promise in the header.
class InPlace : public Placement {
 public:
  InPlace(int target_fd, std::string name, off_t original_size, std::string shown_path)
      : target_fd_(target_fd),
        name_(std::move(name)),
        original_size_(original_size),
        shown_path_(std::move(shown_path)) {}

  void PutInPlace(StagingFile& staging, uint64_t size) override {
    NameTheCopy(staging);
    ReserveRoom(size);
    try {
      Overwrite(staging, size);
    } catch (const Failure& failure) {
      // The file may be a mix now: the complete new content must survive.
      std::string copy = staging.path();
      staging.Forget();
      throw InPlaceFailure(failure, shown_path_, copy);
    }
  }

 private:
  // From here until the overwrite is on disk, a crash leaves the complete new
  // content under a name the user can find, beside the file where possible.
  void NameTheCopy(StagingFile& staging) {
    int error = 0;
    bool named =
        staging.GiveName([this] { return name_ + ".remplacer-nouveau-" + RandomHex(8); }, error) ||
        (error == ENAMETOOLONG && staging.GiveName(NewTemporaryName, error));
    if (!named) throw CreateFailure(shown_path_, error);
    if (fsync(staging.folder()) != 0) throw WriteFailure();
  }

  // Claims the room first, so that the copy cannot stop half-way on a full disk.
  // The size stays as it is: should the copy fail before it starts, the file must
  // not have grown a tail of zero bytes.
  void ReserveRoom(uint64_t size) {
    if (size > static_cast<uint64_t>(original_size_) &&
        fallocate(target_fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        errno != EOPNOTSUPP) {
      throw WriteFailure();
    }
  }

  void Overwrite(StagingFile& staging, uint64_t size) {
    std::vector<char> buffer(std::min<uint64_t>(size, 1 << 20));
    for (uint64_t offset = 0; offset < size;) {
      ssize_t got = pread(staging.fd(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) throw WriteFailure();
      for (ssize_t done = 0; done < got;) {
        ssize_t put = pwrite(target_fd_, buffer.data() + done, static_cast<size_t>(got - done),
                             static_cast<off_t>(offset) + done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw WriteFailure();
        done += put;
      }
      offset += static_cast<uint64_t>(got);
    }
    if (ftruncate(target_fd_, static_cast<off_t>(size)) != 0) throw WriteFailure();
    if (fsync(target_fd_) != 0) throw WriteFailure();
  }

  int target_fd_;
  std::string name_;
  off_t original_size_;
  std::string shown_path_;
};

// The new content is staged beside the file, or in $TMPDIR where the folder
// takes no new file, and put in place by one of the placements above.
class UnixRewrite final : public FileRewrite::Impl {
 public:
  UnixRewrite(const std::string& target, const struct stat* original,
              const std::string& shown_path);
  int staging_fd() const override { return staging_->fd(); }
  void FlushStaged() override;
  void PutInPlace(uint64_t size) override;

 private:
  void ChoosePlacement();
  void EnsureUnchangedSinceRead() const;

  std::string target_;
  std::string shown_path_;
  std::optional<struct stat> original_;
  UniqueFd folder_;
  UniqueFd elsewhere_;  // $TMPDIR, where the folder takes no new file
  UniqueFd target_fd_;  // the original, open for writing
  std::optional<StagingFile> staging_;
  std::unique_ptr<Placement> placement_;
};

UnixRewrite::UnixRewrite(const std::string& target, const struct stat* original,
                         const std::string& shown_path)
    : target_(target), shown_path_(shown_path) {
  if (original != nullptr) {
    original_ = *original;
    // A rename would go through where the file itself is read-only: ask first.
    target_fd_.Reset(open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!target_fd_.valid()) throw CreateFailure(shown_path_, errno);
  }
  ChoosePlacement();
}

void UnixRewrite::ChoosePlacement() {
  size_t slash = target_.rfind('/');
  std::string folder = slash == std::string::npos ? "."
                       : slash == 0               ? "/"
                                                  : target_.substr(0, slash);
  std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  folder_.Reset(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_.valid()) throw CreateFailure(shown_path_, errno);
  int error = 0;
  staging_ = StagingFile::Create(folder_.get(), folder, error);

  // A rename is atomic, and so the first choice; it is ruled out where the new
  // file would lose what the old one has:
  //  - other names (a hard link): they would keep the old content;
  //  - a folder that takes no new file: there is nothing to rename;
  //  - an owner, access list or attribute the new file cannot be given: access
  //    to the file would change, widened as often as narrowed.
  bool by_rename =
      !original_ || (original_->st_nlink == 1 && staging_ &&
                     CarryAttributes(target_fd_.get(), *original_, staging_->fd()) == 0);
  if (by_rename) {
    if (!staging_) throw CreateFailure(shown_path_, error);
    placement_ = std::make_unique<ByRename>(folder_.get(), name, target_fd_.get(),
                                            original_ ? &*original_ : nullptr, shown_path_);
    return;
  }
  if (!staging_) {
    const char* elsewhere = std::getenv("TMPDIR");
    if (elsewhere == nullptr || *elsewhere == '\0') elsewhere = "/tmp";
    elsewhere_.Reset(open(elsewhere, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int ignored = 0;
    if (elsewhere_.valid()) staging_ = StagingFile::Create(elsewhere_.get(), elsewhere, ignored);
    // Without a named copy the in-place overwrite could lose the file: refuse,
    // with the reason the folder gave.
    if (!staging_) throw CreateFailure(shown_path_, error);
  }
  placement_ = std::make_unique<InPlace>(target_fd_.get(), name, original_->st_size, shown_path_);
}

void UnixRewrite::FlushStaged() {
  placement_->PrepareForFlush(*staging_);
  if (fsync(staging_->fd()) != 0) throw WriteFailure();
}

void UnixRewrite::PutInPlace(uint64_t size) {
  EnsureUnchangedSinceRead();
  // From here the staged file gets a name, and in place the file is being
  // overwritten: a stop must wait until the file is whole and the name gone.
  SignalDeferral defer;
  placement_->PutInPlace(*staging_, size);
  staging_.reset();  // drops the copy's name once the file holds the new content
}

void UnixRewrite::EnsureUnchangedSinceRead() const {
  if (!original_) return;
  struct stat at_path {
  }, open_file{};
  if (stat(target_.c_str(), &at_path) != 0) {
    if (errno == ENOENT) throw ModifiedFailure(shown_path_);
    throw CreateFailure(shown_path_, errno);
  }
  if (fstat(target_fd_.get(), &open_file) != 0) throw CreateFailure(shown_path_, errno);
  const struct stat& read = *original_;
  bool same = at_path.st_dev == read.st_dev && at_path.st_ino == read.st_ino &&
              open_file.st_dev == read.st_dev && open_file.st_ino == read.st_ino &&
              open_file.st_size == read.st_size && SameTime(open_file.st_mtim, read.st_mtim) &&
              SameTime(open_file.st_ctim, read.st_ctim);
  if (!same) throw ModifiedFailure(shown_path_);
}

}  // namespace

std::optional<std::string> RewriteTarget(const std::string& path,
                                         Failure (*failure)(std::string_view path, int error)) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    if (errno == ENOENT) return std::nullopt;
    throw failure(path, errno);
  }
  std::string target = resolved;
  std::free(resolved);
  return target;
}

std::unique_ptr<FileRewrite::Impl> FileRewrite::Impl::Create(const std::string& target,
                                                             const struct stat* original,
                                                             const std::string& shown_path) {
  return std::make_unique<UnixRewrite>(target, original, shown_path);
}

}  // namespace remplacer
