#include <windows.h>

#include <cstdint>
#include <string_view>

#include "cli/folder_entry.h"
#include "wide_text/wide_text.h"

namespace remplacer::cli {
namespace {

// The folder in the extended-length form, whatever its length: the classic
// calls refuse a folder of 248 characters or more, and the pattern the listing
// adds takes it past the limit sooner. Every call of the walk goes through it.
std::wstring LongPathForm(const std::string& path) {
  std::wstring full = FilePathForSystem(path);
  if (full.starts_with(LR"(\\?\)") || full.starts_with(LR"(\\.\)")) return full;
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

// `name` in `folder`, which may end in a separator already ("C:\\", "tree\\").
std::wstring Joined(const std::wstring& folder, std::wstring_view name) {
  std::wstring path = folder;
  if (!path.ends_with(L'\\')) path += L'\\';
  return path.append(name);
}

// The path by which the file system knows what is open behind `handle`,
// links resolved; empty where it tells none.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
}

std::wstring FinalPathOf(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring final_path = FinalPath(handle);
  CloseHandle(handle);
  return final_path;
}

// What a listed entry is, by its own attributes and not its target's. A folder
// that is a reparse point is a junction, a link or a mount point: each names
// another folder. (Wine shows a Unix link to a folder that way too.) A file
// is a link where its tag says it names another file (a symbolic link, a WSL
// one); other tags are files (a cloud file's placeholder). And a file that
// opens as another, its final path not the one listed, is a link the
// attributes do not show: Wine shows a Unix link to a file as a plain file,
// and rewriting it made it a file and removed its target.
FolderEntry KindOf(const WIN32_FIND_DATAW& found, const std::wstring& folder,
                   const std::wstring& folder_final_path) {
  const bool is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (is_folder || IsReparseTagNameSurrogate(found.dwReserved0))) {
    return FolderEntry::kLink;
  }
  if (is_folder) return FolderEntry::kFolder;
  const std::wstring final_path = FinalPathOf(Joined(folder, found.cFileName));
  // One that cannot be opened now is left to the rewrite, which says why.
  if (final_path.empty() || folder_final_path.empty()) return FolderEntry::kOther;
  return final_path == Joined(folder_final_path, found.cFileName) ? FolderEntry::kOther
                                                                  : FolderEntry::kLink;
}

}  // namespace

// Windows' calls take paths: the folder is its path, and nothing is held open.
struct WalkedFolder::Handle {
  std::string path;
};

WalkedFolder::WalkedFolder(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

WalkedFolder::~WalkedFolder() = default;

int WalkedFolder::OpenNamed(const FileLocation&, const std::string& path,
                            std::unique_ptr<WalkedFolder>& folder) {
  folder.reset(new WalkedFolder(std::make_unique<Handle>(Handle{path})));
  return 0;
}

int WalkedFolder::OpenChild(const std::string&, const std::string& path,
                            std::unique_ptr<WalkedFolder>& child) const {
  child.reset(new WalkedFolder(std::make_unique<Handle>(Handle{path})));
  return 0;
}

int WalkedFolder::List(std::vector<std::pair<std::string, FolderEntry>>& entries) const {
  const std::wstring folder = LongPathForm(handle_->path);
  // The folder's own final path, links resolved: its files' are below it.
  const std::wstring folder_final_path = FinalPathOf(folder);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(Joined(folder, L"*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);  // empty
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.emplace_back(WideToUtf8(name), KindOf(found, folder, folder_final_path));
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
}

std::shared_ptr<const FileLocation> WalkedFolder::LocationOf(const std::string& name,
                                                             const std::string& path,
                                                             std::string&) const {
  return std::make_shared<FileLocation>(nullptr, name, path);
}

std::shared_ptr<const FileLocation> WalkedFolder::Hold(
    std::shared_ptr<const FileLocation> location) {
  return location;
}

size_t WalkedFolder::MostOpenAtOnce() { return SIZE_MAX; }
void WalkedFolder::Close() {}
bool WalkedFolder::closed() const { return false; }
int WalkedFolder::Reopen(const WalkedFolder&, const std::string&) { return 0; }

}  // namespace remplacer::cli
