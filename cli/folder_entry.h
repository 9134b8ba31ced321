#pragma once
// The folders a recursive walk goes through, each system's own
// (folder_entry_unix.cpp, folder_entry_windows.cpp).

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/file_listing.h"

namespace remplacer::cli {

enum class FolderEntry {
  kFolder,  // walked
  // Passed over and reported: a link may lead out of the tree (to a file of
  // another user, to a kernel setting in /proc) or loop back into it.
  kLink,
  kOther,  // a file, or something the rewrite will refuse
};

// A folder being walked, open while its entries are. On Unix each one is
// opened from its parent's descriptor and never through a link, so that a
// folder swapped for a link while the walk runs leads nowhere else; Windows
// looks at each entry's own attributes, which show junctions and links.
class WalkedFolder {
 public:
  ~WalkedFolder();
  WalkedFolder(const WalkedFolder&) = delete;
  WalkedFolder& operator=(const WalkedFolder&) = delete;

  // The folder the user named at `path`, a link there followed. 0 or the error.
  static int OpenNamed(const std::string& path, std::unique_ptr<WalkedFolder>& folder);
  // Its subfolder `name`, at `path`, through no link. 0 or the error.
  int OpenChild(const std::string& name, const std::string& path,
                std::unique_ptr<WalkedFolder>& child) const;
  // Its entries' names and kinds, in no order. 0 or the error.
  int List(std::vector<std::pair<std::string, FolderEntry>>& entries) const;
  // Which file its entry `name` is, a link not followed, where that is a
  // regular file and the system tells it from the open folder (Unix); none
  // otherwise, and the run looks the file up by its path (Windows' calls take
  // paths). From the same look, `passed_over_because` is set where the walk
  // must not take the file: on Unix, run as root, one another user may have
  // hard-linked there (hard_link_rule.h).
  std::optional<FileIdentity> IdentifyFile(const std::string& name,
                                           std::string& passed_over_because) const;

  // The path under which the rewrite finds this folder's files with no link
  // in it: on Unix the named folder's own path, links resolved, and below it
  // the names of the walk; on Windows the path as named.
  const std::string& linkless_path() const { return linkless_path_; }

 private:
  struct Handle;  // each system's own
  WalkedFolder(std::unique_ptr<Handle> handle, std::string linkless_path);

  std::unique_ptr<Handle> handle_;
  std::string linkless_path_;
};

}  // namespace remplacer::cli
