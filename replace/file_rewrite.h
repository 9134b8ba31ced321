#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "replace/background_writer.h"
#include "replace/byte_stream.h"
#include "replace/unique_fd.h"

namespace remplacer {

// The file that rewriting `path` replaces: symbolic links resolved, so that a
// link stays a link and its target gets the new content. Empty, with errno set,
// when the path leads nowhere.
std::string RewriteTarget(const std::string& path);

// Replaces a file's content so that the file holds either its old content or the
// whole new one, never a mix. The new content goes to a private temporary file
// in the same folder, is flushed to disk, and takes the file's place by rename
// only once complete; until Commit nothing of the original is touched, and a
// rewrite that is dropped leaves no temporary file behind.
//
// Where a rename would lose something the file has (the other names of a hard
// link, an owner this process may not give away) or where the folder takes no new
// file, the complete new content is staged elsewhere first and then copied over
// the file in place, after making sure the disk has room for it.
class FileRewrite : public ByteSink {
 public:
  // `target` is the file itself, symbolic links already resolved; `original` its
  // status, or null when the file is to be made. `shown_path` names it in messages.
  // Throws the create failure when the file may not be written.
  FileRewrite(const std::string& target, const struct stat* original,
              const std::string& shown_path);
  ~FileRewrite() override;
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;

  void Write(const char* data, size_t size) override;
  // Puts the new content in place. Throws Failure; the original is then intact,
  // except for a failure while copying in place.
  void Commit();

 private:
  bool StageInFolder();
  void StageElsewhere();
  void KeepOwnerAndMode();
  void RenameIntoPlace();
  void CopyIntoPlace();

  std::string name_;  // the file's name within its folder
  std::string shown_path_;
  bool has_original_;
  struct stat original_ {};
  UniqueFd folder_;
  UniqueFd target_fd_;  // the original, open for writing (in-place copy)
  UniqueFd staging_;
  std::string staging_name_;  // set while a named temporary file exists in the folder
  bool in_place_ = false;
  uint64_t size_ = 0;
  std::unique_ptr<BackgroundWriter> writer_;  // declared last: stopped first
};

}  // namespace remplacer
