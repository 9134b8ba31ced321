#pragma once
// The folders a recursive walk goes through, each system's own
// (folder_entry_unix.cpp, folder_entry_windows.cpp).

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/file_listing.h"
#include "replace/base/system_file.h"

namespace remplacer::cli {

enum class FolderEntry {
  kFolder,  // walked
  // Passed over and reported: a link may lead out of the tree (to a file of
  // another user, to a kernel setting in /proc) or loop back into it.
  kLink,
  kOther,  // a file, or something the rewrite will refuse
};

// What OpenChild and Reopen give when the folder found under the name is not
// the one the walk listed there: another was put in its place meanwhile.
constexpr int kFolderReplaced = -1;

// A folder being walked. On Unix each one is opened from its parent's
// descriptor and never through a link, and its files are handed on as that
// descriptor and their names, so that a folder swapped for a link while the
// walk runs leads nowhere else; Windows looks at each entry's own attributes,
// which show junctions and links, and its calls take paths.
class WalkedFolder {
 public:
  ~WalkedFolder();
  WalkedFolder(const WalkedFolder&) = delete;
  WalkedFolder& operator=(const WalkedFolder&) = delete;

  // The folder the resolver found (ResolveName), shown as `path`. 0 or the error.
  static int OpenNamed(const FileLocation& location, const std::string& path,
                       std::unique_ptr<WalkedFolder>& folder);
  // Its subfolder `name`, at `path`, through no link. 0 or the error; throws
  // UnsafeStepFailure where root would step into another user's folder from
  // an ordinary user's.
  int OpenChild(const std::string& name, const std::string& path,
                std::unique_ptr<WalkedFolder>& child) const;
  // Its entries' names and kinds, in no order. 0 or the error.
  int List(std::vector<std::pair<std::string, FolderEntry>>& entries) const;
  // Where its entry `name` is, for the rewrite: this folder and the name, with
  // the file's status as found, where the system tells it from the open folder (Unix).
  // `path` is shown in messages (and taken by Windows' calls). From the same
  // look, `passed_over_because` is set where the walk must not take the file:
  // on Unix, run as root, one another user may have hard-linked there
  // (hard_link_rule.h).
  std::shared_ptr<const FileLocation> LocationOf(const std::string& name, const std::string& path,
                                                 std::string& passed_over_because) const;

  // `location`, found by the resolver, counted among the folders open while
  // its file waits to be rewritten: waits first while too many are (on Unix,
  // where each holds its folder open).
  static std::shared_ptr<const FileLocation> Hold(std::shared_ptr<const FileLocation> location);

  // How many folders of a walk may be open at once, by the limit on open
  // files: the others are closed and opened again when the walk comes back.
  static size_t MostOpenAtOnce();
  // Lets the folder's descriptor go (files handed on keep it while they need it).
  void Close();
  bool closed() const;
  // Opens it again as `name` in `parent`, which must be the same folder as
  // before. 0, kFolderReplaced or the error.
  int Reopen(const WalkedFolder& parent, const std::string& name);

 private:
  struct Handle;  // each system's own
  explicit WalkedFolder(std::unique_ptr<Handle> handle);

  std::unique_ptr<Handle> handle_;
};

}  // namespace remplacer::cli
