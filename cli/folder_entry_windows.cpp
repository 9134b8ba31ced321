#include <windows.h>

#include <filesystem>
#include <system_error>

#include "cli/folder_entry.h"
#include "wide_text/wide_text.h"

namespace remplacer::cli {
namespace {

namespace fs = std::filesystem;

// The entry's own attributes, not its target's: the C++ library's
// symlink_status sees neither junctions nor links to folders here. A folder
// that is a reparse point is one of those, or a mount point: each names
// another folder. (Wine shows a Unix link to a folder that way too.) A file
// is a link only by its tag: other files are reparse points too (a cloud
// file's placeholder), and are files.
FolderEntry KindOf(const std::string& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(FilePathForSystem(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return FolderEntry::kOther;
  FindClose(search);
  const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (folder || found.dwReserved0 == IO_REPARSE_TAG_SYMLINK)) {
    return FolderEntry::kLink;
  }
  return folder ? FolderEntry::kFolder : FolderEntry::kOther;
}

// Names are UTF-8 here; the library's paths are wide.
fs::path ToPath(const std::string& name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}
std::string FromPath(const fs::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

// Windows' calls take paths: the folder is its path.
struct WalkedFolder::Handle {};

WalkedFolder::WalkedFolder(std::unique_ptr<Handle> handle, std::string linkless_path)
    : handle_(std::move(handle)), linkless_path_(std::move(linkless_path)) {}

WalkedFolder::~WalkedFolder() = default;

int WalkedFolder::OpenNamed(const std::string& path, std::unique_ptr<WalkedFolder>& folder) {
  folder.reset(new WalkedFolder(std::make_unique<Handle>(), path));
  return 0;
}

int WalkedFolder::OpenChild(const std::string&, const std::string& path,
                            std::unique_ptr<WalkedFolder>& child) const {
  child.reset(new WalkedFolder(std::make_unique<Handle>(), path));
  return 0;
}

int WalkedFolder::List(std::vector<std::pair<std::string, FolderEntry>>& entries) const {
  std::error_code error;
  for (fs::directory_iterator it(ToPath(linkless_path_), error), end; !error && it != end;
       it.increment(error)) {
    entries.emplace_back(FromPath(it->path().filename()), KindOf(FromPath(it->path())));
  }
  return error.value();
}

std::optional<FileIdentity> WalkedFolder::IdentifyFile(const std::string&, std::string&) const {
  return std::nullopt;
}

}  // namespace remplacer::cli
