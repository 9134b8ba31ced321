// The staging file on Windows: a temporary name from the start, since Windows
// has no anonymous files, and renamed through its own handle when it must tell
// the user where the new content is.
#include "replace/file/staging_file.h"

#include <windows.h>

#include <vector>

#include "replace/base/windows/patient_open.h"
#include "replace/file/temporary_name.h"
#include "wide_text/wide_text.h"

namespace remplacer {
namespace {

int LastError() { return static_cast<int>(GetLastError()); }

// ReplaceFileW carries the access list over, but not always what the file
// shows of itself (Wine keeps the new file's): those attributes are given to
// the new file first. Read-only is not among them: such a file is refused
// before a copy is made.
int TakeShownAttributes(const std::wstring& from, const std::wstring& to) {
  constexpr DWORD kShown =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD wanted = GetFileAttributesW(from.c_str());
  // A file made new has nothing to carry over.
  if (wanted == INVALID_FILE_ATTRIBUTES)
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : LastError();
  if ((wanted & kShown) == 0) return 0;
  // Given even where the new file seems to have them already: Wine shows its
  // dot-named files as hidden, and that goes with the name.
  const DWORD has = GetFileAttributesW(to.c_str());
  if (has == INVALID_FILE_ATTRIBUTES) return LastError();
  return SetFileAttributesW(to.c_str(), (has & ~kShown) | (wanted & kShown)) ? 0 : LastError();
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? L"." : path.substr(0, separator);
}

class WindowsStagingFile final : public StagingFile {
 public:
  WindowsStagingFile(HANDLE file, std::wstring folder, std::wstring name)
      : file_(file), folder_(std::move(folder)), name_(std::move(name)) {}
  ~WindowsStagingFile() override {
    file_.Reset();
    if (!name_.empty()) DeleteFileW(WholePath(name_).c_str());
  }

  NativeFile file() override {
    // Closed for the rename; opened again where the content is still needed.
    if (!file_.valid() && !name_.empty()) {
      file_.Reset(CreateFileW(WholePath(name_).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    return file_.get();
  }

  Naming GiveName(const std::string& name, int& error) override {
    const std::wstring wide = Utf8ToWide(name);
    const std::wstring whole = WholePath(wide);
    std::vector<char> request(sizeof(FILE_RENAME_INFO) + whole.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(request.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(whole.size() * sizeof(wchar_t));
    whole.copy(rename->FileName, whole.size());
    if (SetFileInformationByHandle(file(), FileRenameInfo, rename,
                                   static_cast<DWORD>(request.size()))) {
      name_ = wide;
      return Naming::kNamed;
    }
    error = LastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return Naming::kTaken;
    if (error == ERROR_FILENAME_EXCED_RANGE) return Naming::kTooLong;
    return Naming::kFailed;
  }
  bool named() const override { return !name_.empty(); }
  std::string path() const override { return WideToUtf8(WholePath(name_)); }
  void Forget() override { name_.clear(); }
  // The names are written through (MOVEFILE_WRITE_THROUGH, and the rename by
  // handle is made durable by the flush of the content it names).
  int FlushFolder() override { return 0; }
  void RemoveLeftovers(std::vector<std::string>& removed) override;

  // Given at the rename itself (ReplaceByName), from the file as it is then.
  int TakeAttributesOf(NativeFile) override { return 0; }
  int RetakeAttributesClearedByWriting(NativeFile) override { return 0; }
  int TakeNewFileAttributes() override { return 0; }

  int ReplaceByName(const FileLocation& target) override {
    // A file open cannot be renamed. From here until the rename nothing holds
    // it: another run's sweep that comes in that moment removes it, and the
    // rename then fails with the file untouched.
    file_.Reset();
    const std::wstring staging = WholePath(name_);
    const std::wstring wide_target = FilePathForSystem(target.path());
    // A program that holds the file open without sharing its removal stops any
    // rename; asked first, since a ReplaceFileW that fails then may leave a
    // file of its own beside the target (Wine does).
    HANDLE probe = CreateFilePatiently(wide_target, DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (probe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
      return ERROR_SHARING_VIOLATION;
    }
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
    if (int error = TakeShownAttributes(wide_target, staging)) return error;
    if (ReplaceFileW(wide_target.c_str(), staging.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr)) {
      name_.clear();
      return 0;
    }
    // Some file systems refuse ReplaceFileW; a rename still leaves old or new.
    if (MoveFileExW(staging.c_str(), wide_target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      name_.clear();
      return 0;
    }
    return LastError();
  }

  static std::unique_ptr<StagingFile> Create(const std::wstring& folder, DWORD flags, int& error);

 private:
  std::wstring WholePath(const std::wstring& name) const { return folder_ + L"\\" + name; }

  OwnedFile file_;
  std::wstring folder_;
  std::wstring name_;  // empty once it belongs to the file, or to a copy that stays
};

std::unique_ptr<StagingFile> WindowsStagingFile::Create(const std::wstring& folder, DWORD flags,
                                                        int& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = Utf8ToWide(NewTemporaryName());
    HANDLE file =
        CreateFileW((folder + L"\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                    nullptr, CREATE_NEW, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      return std::make_unique<WindowsStagingFile>(file, folder, name);
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  error = LastError();
  return nullptr;
}

void WindowsStagingFile::RemoveLeftovers(std::vector<std::string>& removed) {
  WIN32_FIND_DATAW found;
  HANDLE listing = FindFirstFileExW(WholePath(L".remplacer-*.tmp").c_str(), FindExInfoBasic, &found,
                                    FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) return;
  constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  do {
    const std::string name = WideToUtf8(found.cFileName);
    if (!IsTemporaryName(name) || (found.dwFileAttributes & kNotAFile) != 0) continue;
    const std::wstring whole = WholePath(found.cFileName);
    // Without sharing: a run holds its staging files open without sharing
    // either, so that one in use cannot be opened here. The link itself, if
    // one was put there since.
    OwnedFile file(CreateFileW(whole.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION opened;
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &opened) ||
        (opened.dwFileAttributes & kNotAFile) != 0 || opened.nNumberOfLinks != 1) {
      continue;
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                   sizeof disposition)) {
      removed.push_back(WideToUtf8(whole));
    }
  } while (FindNextFileW(listing, &found));
  FindClose(listing);
}

}  // namespace

// Named at once, however asked: Windows has no anonymous files.
std::unique_ptr<StagingFile> StagingFile::CreateBeside(const FileLocation& target, StagingName,
                                                       int& error) {
  return WindowsStagingFile::Create(FolderOf(FilePathForSystem(target.path())),
                                    FILE_ATTRIBUTE_NORMAL, error);
}

std::unique_ptr<StagingFile> StagingFile::CreateInTemporaryFolder(int& error) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0) {
    error = LastError();
    return nullptr;
  }
  std::wstring path(folder, length);
  while (path.ends_with(L'\\')) path.pop_back();
  return WindowsStagingFile::Create(path, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY, error);
}

// A reader that shares writing but not renaming: the content can still be
// written over in place.
bool HeldOpenElsewhere(int error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Whatever stands at a name on Windows, HeldOpenElsewhere says.
bool NameCannotBeReplaced(int) { return false; }

}  // namespace remplacer
