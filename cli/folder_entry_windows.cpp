#include <windows.h>

#include "cli/folder_entry.h"
#include "replace/windows/wide_text.h"

namespace remplacer::cli {

// The entry's own attributes, not its target's: the C++ library's
// symlink_status sees neither junctions nor links to folders here. A folder
// that is a reparse point is one of those, or a mount point: each names
// another folder. (Wine shows a Unix link to a folder that way too.)
FolderEntry KindOfFolderEntry(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(FilePathForSystem(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return FolderEntry::kOther;
  }
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FolderEntry::kLinkToFolder
                                                          : FolderEntry::kFolder;
}

}  // namespace remplacer::cli
