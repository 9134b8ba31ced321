// The safe rewrite on Windows: the new content goes to a temporary file in the
// same folder, is flushed, and takes the file's place with ReplaceFileW, which
// keeps its attributes, access lists and streams, or with a write-through
// rename where ReplaceFileW is refused. Hard links are copied over in place.
//
// Windows' calls take paths rather than a folder handle: here `name_` holds the
// target's whole path and `staging_name_` that of the temporary file.
#include "replace/file_rewrite.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <random>
#include <vector>

#include "replace/failure.h"
#include "replace/file_rewrite_impl.h"
#include "replace/unique_fd.h"
#include "replace/windows/wide_text.h"

namespace remplacer {
namespace {

// Error numbers travel beside the Unix ones; "no such file" reads the same, so
// that ReplaceInFile can name it the one way on every system.
static_assert(ENOENT == ERROR_FILE_NOT_FOUND);

HANDLE HandleOf(const UniqueFd& fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd.get())); }

// Owns `file` through a C run-time descriptor, which UniqueFd closes.
bool Adopt(HANDLE file, UniqueFd& fd) {
  if (file == INVALID_HANDLE_VALUE) return false;
  fd.Reset(_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY));
  if (fd.valid()) return true;
  CloseHandle(file);
  SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  return false;
}

// A name no other program picks by chance; CREATE_NEW keeps names apart anyway.
std::wstring TemporaryName() {
  static std::random_device random;
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring name = L".remplacer-";
  for (int i = 0; i < 16; ++i) name += kDigits[random() & 15];
  return name + L".tmp";
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? L"." : path.substr(0, separator);
}

}  // namespace

std::optional<std::string> RewriteTarget(const std::string& path,
                                         Failure (*failure)(std::string_view path, int error)) {
  HANDLE file = CreateFileW(FilePathForSystem(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
    throw failure(path, static_cast<int>(error));
  }
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD length = 0;
  for (;;) {
    length = GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length < resolved.size()) break;
    resolved.resize(length);
  }
  CloseHandle(file);
  if (length == 0) return path;  // not a file system's name: the file's own name will do
  resolved.resize(length);
  // Short enough for the classic calls, as the C library's own functions need.
  if (resolved.starts_with(LR"(\\?\)") && resolved.size() < MAX_PATH + 4 &&
      resolved.compare(4, 4, L"UNC\\") != 0) {
    resolved.erase(0, 4);
  }
  return WideToUtf8(resolved);
}

namespace {

// The state of one rewrite: Windows' calls take paths rather than a folder
// handle, so the temporary file is known by its whole path.
class WindowsRewrite final : public FileRewrite::Impl {
 public:
  WindowsRewrite(const std::string& target, const struct stat* original,
                 const std::string& shown_path);
  ~WindowsRewrite() override;
  int staging_fd() const override { return staging_.get(); }
  void FlushStaged() override;
  void PutInPlace(uint64_t size) override;

 private:
  bool StageInFolder();
  void StageElsewhere();
  void RenameIntoPlace();
  void CopyIntoPlace(uint64_t size);

  std::string name_;  // the target's whole path
  std::string shown_path_;
  bool has_original_;
  struct stat original_ {};
  UniqueFd target_fd_;  // the original, open for writing (in-place copy)
  UniqueFd staging_;
  std::string staging_name_;  // set while a named temporary file exists
  bool in_place_ = false;
};

WindowsRewrite::WindowsRewrite(const std::string& target, const struct stat* original,
                               const std::string& shown_path)
    : shown_path_(shown_path), has_original_(original != nullptr) {
  name_ = WideToUtf8(FilePathForSystem(target));
  if (has_original_) {
    original_ = *original;
    // Nothing is written to a read-only file, not even by a rename over it.
    const DWORD attributes = GetFileAttributesW(Utf8ToWide(name_).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      throw CreateFailure(shown_path_, ERROR_ACCESS_DENIED);
    }
    // Renaming a new file over one name of a hard link would part it from the others.
    in_place_ = original_.st_nlink > 1;
  }
  if (!StageInFolder()) {
    if (!has_original_) throw CreateFailure(shown_path_, static_cast<int>(GetLastError()));
    in_place_ = true;
    StageElsewhere();
  }
}

WindowsRewrite::~WindowsRewrite() {
  staging_.Reset();
  if (!staging_name_.empty()) DeleteFileW(Utf8ToWide(staging_name_).c_str());
}

bool WindowsRewrite::StageInFolder() {
  const std::wstring folder = FolderOf(Utf8ToWide(name_));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = folder + L"\\" + TemporaryName();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
    if (!Adopt(file, staging_)) return false;
    staging_name_ = WideToUtf8(path);
    return true;
  }
  return false;
}

void WindowsRewrite::StageElsewhere() {
  // The system's temporary folder; the file goes away with its handle.
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  for (int attempt = 0; length > 0 && attempt < 100; ++attempt) {
    const std::wstring path = std::wstring(folder, length) + TemporaryName();
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
    if (Adopt(file, staging_)) return;
    break;
  }
  throw CreateFailure(shown_path_, static_cast<int>(GetLastError()));
}

void WindowsRewrite::FlushStaged() {
  if (!FlushFileBuffers(HandleOf(staging_))) throw WriteFailure();
}

void WindowsRewrite::PutInPlace(uint64_t size) {
  if (in_place_) {
    CopyIntoPlace(size);
  } else {
    RenameIntoPlace();
  }
}

void WindowsRewrite::RenameIntoPlace() {
  staging_.Reset();  // the replacement must not be open
  const std::wstring target = Utf8ToWide(name_);
  const std::wstring staging = Utf8ToWide(staging_name_);
  bool replaced =
      has_original_ && ReplaceFileW(target.c_str(), staging.c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                    nullptr, nullptr);
  // Some file systems refuse ReplaceFileW; a rename still leaves old or new.
  const DWORD replace_error = replaced ? ERROR_SUCCESS : GetLastError();
  if (!replaced && !MoveFileExW(staging.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    // ReplaceFileW may have removed the old file before failing: the new
    // content is then all there is, and stays beside it.
    if (replace_error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) staging_name_.clear();
    throw CreateFailure(shown_path_, static_cast<int>(error));
  }
  staging_name_.clear();
}

void WindowsRewrite::CopyIntoPlace(uint64_t size) {
  HANDLE file = CreateFileW(Utf8ToWide(name_).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!Adopt(file, target_fd_)) throw CreateFailure(shown_path_, static_cast<int>(GetLastError()));
  // Claim the room first, so that the copy cannot stop half-way on a full disk.
  if (size > static_cast<uint64_t>(original_.st_size)) {
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(file, FileAllocationInfo, &room, sizeof room)) {
      const DWORD error = GetLastError();
      // Some file systems (and Wine) cannot reserve room; the copy goes on without.
      if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
          error != ERROR_CALL_NOT_IMPLEMENTED && error != ERROR_INVALID_FUNCTION) {
        throw WriteFailure();
      }
    }
  }
  HANDLE staging = HandleOf(staging_);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(staging, start, nullptr, FILE_BEGIN)) throw WriteFailure();
  std::vector<char> buffer(1 << 20);
  for (uint64_t copied = 0; copied < size;) {
    DWORD got = 0;
    if (!ReadFile(staging, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) ||
        got == 0) {
      throw WriteFailure();
    }
    DWORD put = 0;
    if (!WriteFile(file, buffer.data(), got, &put, nullptr) || put != got) throw WriteFailure();
    copied += got;
  }
  if (!SetEndOfFile(file) || !FlushFileBuffers(file)) throw WriteFailure();
}

}  // namespace

std::unique_ptr<FileRewrite::Impl> FileRewrite::Impl::Create(const std::string& target,
                                                             const struct stat* original,
                                                             const std::string& shown_path) {
  return std::make_unique<WindowsRewrite>(target, original, shown_path);
}

}  // namespace remplacer
