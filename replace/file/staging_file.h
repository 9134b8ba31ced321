#pragma once
// The file that receives a rewrite's new content until it takes the file's place.

#include <memory>
#include <string>
#include <vector>

#include "replace/base/native_file.h"
#include "replace/base/system_file.h"
#include "replace/file/file_rewrite.h"

namespace remplacer {

// Each system's own (linux/staging_file.cpp, windows/staging_file.cpp). It is
// anonymous where the system allows (Unix's O_TMPFILE) and it was not asked for
// a name at once (StagingName), and has a temporary name otherwise; whatever
// name it has is removed with it, unless Forget() was called.
class StagingFile {
 public:
  // In the folder of `target`, so that a rename can put it in place, named as
  // `naming` says. Null, with `error` set, when the folder takes no new file.
  static std::unique_ptr<StagingFile> CreateBeside(const FileLocation& target, StagingName naming,
                                                   int& error);
  // In the system's folder for temporary files ($TMPDIR or /tmp, GetTempPath).
  static std::unique_ptr<StagingFile> CreateInTemporaryFolder(int& error);

  virtual ~StagingFile() = default;

  // Open for reading and writing.
  virtual NativeFile file() = 0;

  enum class Naming { kNamed, kTaken, kTooLong, kFailed };
  // Gives the file `name` in its folder. kTaken when another file has it.
  virtual Naming GiveName(const std::string& name, int& error) = 0;
  virtual bool named() const = 0;
  // The whole path of its name.
  virtual std::string path() const = 0;
  // The name now belongs to the user's file, or to a copy that must survive.
  virtual void Forget() = 0;
  // Puts its folder's entries, its own name among them, on disk.
  virtual int FlushFolder() = 0;
  // Removes from its folder the staging files under a temporary name that
  // runs which ended before putting them in place left there, and adds their
  // whole paths to `removed`. A run holds its own staging files so that no
  // other can take them (on Unix an exclusive flock(), on Windows the file
  // open without sharing): only one that nothing holds is removed, and only a
  // regular file with no other name, never through a link; on Unix only one
  // of the user's own, unless the user is root, whose copies take their
  // files' owners, and made before this process started (a run names its
  // copy an instant before it holds it).
  virtual void RemoveLeftovers(std::vector<std::string>& removed) = 0;

  // Gives it what readers of `original` see besides the content: owner, mode,
  // access list, attributes. 0 where they are given at the rename itself
  // (Windows' ReplaceByName, from the file as it is then).
  virtual int TakeAttributesOf(NativeFile original) = 0;
  // Gives again, once written, what TakeAttributesOf gave and the writing took
  // back (on Unix the set-user-ID bits and file capabilities); 0 when nothing was.
  virtual int RetakeAttributesClearedByWriting(NativeFile original) = 0;
  // Gives a file made new the mode new files get.
  virtual int TakeNewFileAttributes() = 0;
  // Renames it over `target`, in its own folder, in one step. The name is then
  // the target's, and forgotten. The rename is on disk once the folder is
  // flushed (FlushFolder).
  virtual int ReplaceByName(const FileLocation& target) = 0;
};

// Whether ReplaceByName's `error` says that another program holds the file
// open in a way that forbids a rename over it (Windows), but may still allow
// writing into it.
bool HeldOpenElsewhere(int error);
// Whether ReplaceByName's `error` says that the file's name cannot be taken
// while the file itself may still be written: on Unix a file mounted over its
// name (EBUSY), as /etc/hosts in a container, or from another file system
// (EXDEV).
bool NameCannotBeReplaced(int error);

}  // namespace remplacer
