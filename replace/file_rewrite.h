#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "replace/background_writer.h"
#include "replace/byte_stream.h"
#include "replace/staging_file.h"
#include "replace/unique_fd.h"

namespace remplacer {

// The file that rewriting `path` replaces: symbolic links resolved, so that a
// link stays a link and its target gets the new content. Empty, with errno set,
// when the path leads nowhere.
std::string RewriteTarget(const std::string& path);

// Replaces a file's content with the bytes written through it, without ever
// leaving the file unreadable. The new content goes to a staging file and is
// flushed to disk before anything of the original is touched; a rewrite
// dropped before Commit leaves the file as it was and nothing beside it.
//
// How the new content then takes the file's place is chosen once, when the
// rewrite starts (see ChoosePlacement):
//  - by rename, atomically: at every moment the file is its old or its complete
//    new content, with its owner, mode, access list and attributes;
//  - in place, where a rename would lose something the file has: its content is
//    overwritten from the staged copy, which keeps the inode and everything it
//    carries. This is a weaker promise, stated here: during the copy the file is
//    a mix of new and old, but the complete new content stays under a name
//    (`<name>.remplacer-nouveau-<hex>` beside the file, or in $TMPDIR) until the
//    overwrite is on disk, and a failure then names it. Stop signals are held
//    back meanwhile.
//
// Commit also refuses to replace a file that another program renamed, replaced
// or wrote since it was read.
class FileRewrite : public ByteSink {
 public:
  // `target` is the file itself, symbolic links already resolved; `original` its
  // status when it was read, or null when the file is to be made. `shown_path`
  // names it in messages. Throws the create failure when the file may not be
  // written.
  FileRewrite(const std::string& target, const struct stat* original,
              const std::string& shown_path);
  ~FileRewrite() override;
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;

  void Write(const char* data, size_t size) override;
  // Puts everything written on disk, beside the file, which is untouched so far.
  // Throws Failure.
  void Flush();
  // Puts the new content in place, flushing it first if need be. Throws Failure;
  // the original is then intact, unless the message names the copy that holds
  // the new content.
  void Commit();

  // One way of putting the staged content in the file's place.
  class Placement {
   public:
    virtual ~Placement() = default;
    // Before the staged content is flushed, so that what is done here is flushed too.
    virtual void PrepareForFlush(StagingFile&) {}
    // Once the staged content is on disk and the file is known to be unchanged.
    virtual void PutInPlace(StagingFile& staging, uint64_t size) = 0;
  };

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
  uint64_t size_ = 0;
  bool flushed_ = false;
  std::unique_ptr<BackgroundWriter> writer_;  // declared last: stopped first
};

}  // namespace remplacer
