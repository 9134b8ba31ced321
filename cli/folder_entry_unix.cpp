#include <filesystem>
#include <system_error>

#include "cli/folder_entry.h"

namespace remplacer::cli {

FolderEntry KindOfFolderEntry(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status own = fs::symlink_status(path, error);
  if (fs::is_directory(own)) return FolderEntry::kFolder;
  if (fs::is_symlink(own) && fs::is_directory(fs::status(path, error))) {
    return FolderEntry::kLinkToFolder;
  }
  return FolderEntry::kOther;
}

}  // namespace remplacer::cli
