#include "replace/file_rewrite.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "replace/failure.h"

namespace remplacer {
namespace {

// A name no other program picks by chance; the leading dot hides it from listings.
std::string TemporaryName() {
  static unsigned counter = 0;
  unsigned char random[8] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    // No entropy yet: O_EXCL still keeps names apart, these only make clashes rare.
    auto mix =
        static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(time(nullptr)) ^ ++counter;
    for (unsigned char& byte : random) {
      byte = static_cast<unsigned char>(mix);
      mix >>= 8;
    }
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string name = ".remplacer-";
  for (unsigned char byte : random) {
    name += kDigits[byte >> 4];
    name += kDigits[byte & 15];
  }
  return name + ".tmp";
}

mode_t ModeForNewFile() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string RewriteTarget(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string target = resolved;
  std::free(resolved);
  return target;
}

FileRewrite::FileRewrite(const std::string& target, const struct stat* original,
                         const std::string& shown_path)
    : shown_path_(shown_path), has_original_(original != nullptr) {
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "."
                       : slash == 0               ? "/"
                                                  : target.substr(0, slash);
  name_ = slash == std::string::npos ? target : target.substr(slash + 1);
  if (has_original_) {
    original_ = *original;
    // A rename would go through where the file itself is read-only: ask first.
    target_fd_.Reset(open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!target_fd_.valid()) throw CreateFailure(shown_path_, errno);
    // Renaming a new file over one name of a hard link would part it from the others.
    in_place_ = original_.st_nlink > 1;
  }
  folder_.Reset(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_.valid()) throw CreateFailure(shown_path_, errno);
  if (!StageInFolder()) {
    if (!has_original_) throw CreateFailure(shown_path_, errno);
    in_place_ = true;
    StageElsewhere();
  }
  if (has_original_ && !in_place_ &&
      fchown(staging_.get(), original_.st_uid, original_.st_gid) != 0) {
    in_place_ = true;  // the renamed file would change hands: keep the original's owner
  }
}

FileRewrite::~FileRewrite() {
  if (!staging_name_.empty()) unlinkat(folder_.get(), staging_name_.c_str(), 0);
}

bool FileRewrite::StageInFolder() {
  // An anonymous file has no name to leave behind, whatever happens before the rename.
  staging_.Reset(openat(folder_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (staging_.valid()) return true;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName();
    staging_.Reset(openat(folder_.get(), name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (staging_.valid()) {
      staging_name_ = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void FileRewrite::StageElsewhere() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  staging_.Reset(open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  // Memory is the last resort, as when the whole file was held in memory.
  if (!staging_.valid()) staging_.Reset(memfd_create("remplacer", MFD_CLOEXEC));
  if (!staging_.valid()) throw CreateFailure(shown_path_, errno);
}

void FileRewrite::Write(const char* data, size_t size) {
  if (!writer_) writer_ = std::make_unique<BackgroundWriter>(staging_.get());
  if (!writer_->Write(data, size)) throw WriteFailure();
  size_ += size;
}

void FileRewrite::Commit() {
  if (writer_ && !writer_->Finish()) throw WriteFailure();
  writer_.reset();
  if (in_place_) {
    CopyIntoPlace();
  } else {
    RenameIntoPlace();
  }
}

void FileRewrite::RenameIntoPlace() {
  // After the owner, since a change of owner clears the set-user-ID bits.
  mode_t mode = has_original_ ? original_.st_mode & 07777 : ModeForNewFile();
  if (fchmod(staging_.get(), mode) != 0) throw CreateFailure(shown_path_, errno);
  if (fsync(staging_.get()) != 0) throw WriteFailure();
  while (staging_name_.empty()) {
    std::string name = TemporaryName();
    int linked = linkat(staging_.get(), "", folder_.get(), name.c_str(), AT_EMPTY_PATH);
    if (linked != 0 && (errno == ENOENT || errno == EPERM)) {
      // Linking by descriptor needs a privilege; the /proc name does not.
      std::string self = "/proc/self/fd/" + std::to_string(staging_.get());
      linked = linkat(AT_FDCWD, self.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW);
    }
    if (linked == 0) {
      staging_name_ = name;
    } else if (errno != EEXIST) {
      throw CreateFailure(shown_path_, errno);
    }
  }
  if (renameat(folder_.get(), staging_name_.c_str(), folder_.get(), name_.c_str()) != 0) {
    throw CreateFailure(shown_path_, errno);  // the destructor removes the temporary name
  }
  staging_name_.clear();
  // Makes the rename itself durable; the file is whole whether or not this succeeds.
  fsync(folder_.get());
}

void FileRewrite::CopyIntoPlace() {
  // Claim the room first, so that the copy cannot stop half-way on a full disk.
  // The size stays as it is: should the copy fail before it starts, the file must
  // not have grown a tail of zero bytes.
  if (size_ > static_cast<uint64_t>(original_.st_size) &&
      fallocate(target_fd_.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size_)) != 0 &&
      errno != EOPNOTSUPP) {
    throw WriteFailure();
  }
  std::vector<char> buffer(1 << 20);
  for (uint64_t offset = 0; offset < size_;) {
    ssize_t got = pread(staging_.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw WriteFailure();
    for (ssize_t done = 0; done < got;) {
      ssize_t put = pwrite(target_fd_.get(), buffer.data() + done, static_cast<size_t>(got - done),
                           static_cast<off_t>(offset) + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw WriteFailure();
      done += put;
    }
    offset += static_cast<uint64_t>(got);
  }
  if (ftruncate(target_fd_.get(), static_cast<off_t>(size_)) != 0) throw WriteFailure();
  if (fsync(target_fd_.get()) != 0) throw WriteFailure();
}

}  // namespace remplacer
