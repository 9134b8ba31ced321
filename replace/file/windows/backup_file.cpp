// Backups on Windows. The old file gets the backup's name by a hard link,
// then a rename over any older backup, and ReplaceFileW puts the new content
// at its name as without a backup: at no moment is the file's name missing,
// which ReplaceFileW's own backup (a rename of the file away first) does not
// promise everywhere (Wine).
#include "replace/file/backup_file.h"

#include <windows.h>

#include <vector>

#include "replace/file/temporary_name.h"
#include "wide_text/wide_text.h"

namespace remplacer {
namespace {

constexpr int kNamingAttempts = 100;

int LastError() { return static_cast<int>(GetLastError()); }

std::wstring Beside(const std::wstring& file, const std::string& name) {
  const size_t separator = file.find_last_of(L"\\/");
  const std::wstring folder = separator == std::wstring::npos ? L"." : file.substr(0, separator);
  return folder + L"\\" + Utf8ToWide(name);
}

// 0 where `name` is free or a file's; a folder or a link there is refused.
int Replaceable(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : LastError();
  }
  constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  return (attributes & kNotAFile) == 0 ? 0 : ERROR_ALREADY_EXISTS;
}

// Whether `name` is the file `original` tells of, the link itself if one.
bool IsTheFile(const std::wstring& name, const FileStatus& original) {
  OwnedFile file(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FileStatus status;
  return file.valid() && StatusOf(file.get(), status) == 0 && SameFile(status, original);
}

// Moves the temporary name `from` over the backup's name, or removes it.
int RenameOverBackup(const std::wstring& from, const std::wstring& backup) {
  int error = Replaceable(backup);
  if (error == 0 && !MoveFileExW(from.c_str(), backup.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = LastError();
  }
  if (error != 0) DeleteFileW(from.c_str());
  return error;
}

// Content, then the times and what the file shows of itself (read-only aside:
// such a file is refused before any copy is made, and a read-only backup
// could not be replaced by the next one).
int FillCopy(HANDLE from, HANDLE to) {
  std::vector<char> buffer(size_t{1} << 20);
  for (uint64_t offset = 0;;) {
    size_t got = 0;
    if (int error = ReadAtOffset(from, offset, buffer.data(), buffer.size(), got)) return error;
    if (got == 0) break;
    if (int error = WriteFully(to, buffer.data(), got)) return error;
    offset += got;
  }
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(from, FileBasicInfo, &basic, sizeof basic)) {
    return LastError();
  }
  basic.ChangeTime.QuadPart = 0;  // the system's own
  basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic)) return LastError();
  return FlushFileBuffers(to) ? 0 : LastError();
}

}  // namespace

int LinkAsBackup(const FileLocation& target, const FileStatus& original,
                 const std::string& backup_name, bool& other_file) {
  const std::wstring file = FilePathForSystem(target.path());
  const std::wstring backup = Beside(file, backup_name);
  if (int error = Replaceable(backup)) return error;
  std::wstring linked = backup;
  int attempt = 0;
  while (!CreateHardLinkW(linked.c_str(), file.c_str(), nullptr)) {
    const DWORD error = GetLastError();
    if ((error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) ||
        ++attempt == kNamingAttempts) {
      return static_cast<int>(error);
    }
    linked = Beside(file, NewTemporaryName());
  }
  // Linked by name: it must be the file that was read.
  if (!IsTheFile(linked, original)) {
    DeleteFileW(linked.c_str());
    other_file = true;
    return 0;
  }
  return linked == backup ? 0 : RenameOverBackup(linked, backup);
}

int CopyAsBackup(const FileLocation& target, const FileStatus& original,
                 const std::string& backup_name, bool& other_file) {
  const std::wstring file = FilePathForSystem(target.path());
  const std::wstring backup = Beside(file, backup_name);
  if (int error = Replaceable(backup)) return error;
  // Shared as the overwrite that follows shares it.
  OwnedFile from(CreateFileW(file.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!from.valid()) return LastError();
  FileStatus status;
  if (int error = StatusOf(from.get(), status)) return error;
  if (!SameFile(status, original)) {
    other_file = true;
    return 0;
  }
  std::wstring copy;
  OwnedFile to;
  for (int attempt = 0; !to.valid(); ++attempt) {
    copy = Beside(file, NewTemporaryName());
    to.Reset(CreateFileW(copy.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!to.valid() && (GetLastError() != ERROR_FILE_EXISTS || attempt == kNamingAttempts)) {
      return LastError();
    }
  }
  if (int error = FillCopy(from.get(), to.get())) {
    to.Reset();
    DeleteFileW(copy.c_str());
    return error;
  }
  to.Reset();
  return RenameOverBackup(copy, backup);
}

}  // namespace remplacer
