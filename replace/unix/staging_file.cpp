/*
 * Creates the file that takes new content, and gives it a name in its folder on demand. Create
 * tries an anonymous file first and falls back to one with a random name; Link later ties an
 * anonymous file to a name. A non-empty name_ means that this object owns that directory entry:
 * the destructor and move assignment unlink it through the borrowed folder descriptor, which must
 * still be open then.
 */
#include "replace/unix/staging_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

namespace remplacer {

// Each byte gives two digits, so an odd count is rounded up and the surplus cut: 5 digits take 3
// bytes, which make 6 digits and lose the last.
std::string RandomHex(size_t digits) {
  static unsigned counter = 0;
  std::vector<unsigned char> random((digits + 1) / 2);
  if (getrandom(random.data(), random.size(), GRND_NONBLOCK) !=
      static_cast<ssize_t>(random.size())) {
    // No entropy yet: O_EXCL and link() still keep names apart, these only make
    // clashes rare.
    auto mix =
        static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(time(nullptr)) ^ ++counter;
    for (unsigned char& byte : random) {
      byte = static_cast<unsigned char>(mix);
      mix = mix >> 8 | mix << 56;
    }
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : random) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  hex.resize(digits);
  return hex;
}

std::string NewTemporaryName() { return ".remplacer-" + RandomHex(16) + ".tmp"; }

std::optional<StagingFile> StagingFile::Create(int folder, std::string folder_path, int& error) {
  UniqueFd fd(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd.valid()) return StagingFile(std::move(fd), folder, std::move(folder_path), "");
  // File systems without anonymous files: a named one, removed on every path out.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    error = errno;
    return std::nullopt;
  }
  // Only a name already taken is worth another try; a different error ends the loop at once and is
  // reported.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = NewTemporaryName();
    fd.Reset(
        openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.valid()) return StagingFile(std::move(fd), folder, std::move(folder_path), name);
    if (errno != EEXIST) break;
  }
  error = errno;
  return std::nullopt;
}

StagingFile::StagingFile(UniqueFd fd, int folder, std::string folder_path, std::string name)
    : fd_(std::move(fd)),
      folder_(folder),
      folder_path_(std::move(folder_path)),
      name_(std::move(name)) {}

// The source's name is emptied, so that its destructor does not unlink the file this object now
// owns.
StagingFile::StagingFile(StagingFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      folder_(other.folder_),
      folder_path_(std::move(other.folder_path_)),
      name_(std::exchange(other.name_, {})) {}

StagingFile& StagingFile::operator=(StagingFile&& other) noexcept {
  if (this != &other) {
    // The old name goes first, while folder_ still refers to the folder it lies in.
    if (!name_.empty()) unlinkat(folder_, name_.c_str(), 0);
    fd_ = std::move(other.fd_);
    folder_ = other.folder_;
    folder_path_ = std::move(other.folder_path_);
    name_ = std::exchange(other.name_, {});
  }
  return *this;
}

StagingFile::~StagingFile() {
  if (!name_.empty()) unlinkat(folder_, name_.c_str(), 0);
}

// A taken name comes back as EEXIST in `error`, which makes GiveName try the next one.
bool StagingFile::Link(const std::string& name, int& error) {
  if (linkat(fd_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == ENOENT || errno == EPERM) {
    // Linking by descriptor needs a privilege; the /proc name does not.
    std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    if (linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  }
  error = errno;
  return false;
}

}  // namespace remplacer
