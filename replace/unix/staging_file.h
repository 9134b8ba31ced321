#pragma once
// The file that holds new content before it takes its place.

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "replace/unique_fd.h"

namespace remplacer {

// The file that receives new content before it takes another file's place. It
// stays anonymous (O_TMPFILE) for as long as it can, so that nothing is left
// behind whatever happens to the process; it gets a name only when it needs one,
// and removes that name when it goes, unless told to keep it.
//
// Example:
//   int error = 0;
//   std::optional<StagingFile> staging = StagingFile::Create(folder_fd, "/home/a", error);
//   if (!staging) ...  // `error` says why
//   write(staging->fd(), ...);
//   staging->GiveName([] { return NewTemporaryName(); }, error);
//   renameat(folder_fd, staging->name().c_str(), folder_fd, "f.txt");
//   staging->Forget();  // the name is the file's now
class StagingFile {
 public:
  // A new empty file, readable and writable by its owner only, in the folder
  // open as `folder` (borrowed: it must outlive the staging file) and called
  // `folder_path` in messages.
  static std::optional<StagingFile> Create(int folder, std::string folder_path, int& error);

  StagingFile(StagingFile&& other) noexcept;
  StagingFile& operator=(StagingFile&& other) noexcept;
  ~StagingFile();

  int fd() const { return fd_.get(); }
  int folder() const { return folder_; }
  // The file's name in its folder; empty while it is anonymous.
  const std::string& name() const { return name_; }
  std::string path() const { return folder_path_ + "/" + name_; }

  // Gives the anonymous file the first name from `make_name` that is free. Keeps
  // the name it has, if any. False with `error` set when no name can be made.
  template <typename MakeName>
  bool GiveName(MakeName make_name, int& error) {
    while (name_.empty()) {
      std::string name = make_name();
      if (Link(name, error)) {
        name_ = name;
      } else if (error != EEXIST) {
        return false;
      }
    }
    return true;
  }

  // The name no longer belongs to the staging file (it was renamed over the
  // target, or must survive as a copy): it is not removed.
  void Forget() { name_.clear(); }

 private:
  StagingFile(UniqueFd fd, int folder, std::string folder_path, std::string name);
  bool Link(const std::string& name, int& error);

  UniqueFd fd_;
  int folder_;  // borrowed
  std::string folder_path_;
  std::string name_;  // empty while anonymous or once forgotten
};

// ".remplacer-<16 hex digits>.tmp": no other program picks it by chance, and the
// leading dot keeps it out of listings.
std::string NewTemporaryName();

// `digits` random hexadecimal digits, for names that must not clash.
std::string RandomHex(size_t digits);

}  // namespace remplacer
