#include <windows.h>

#include "replace/file_rewrite.h"
#include "replace/windows/wide_text.h"

namespace remplacer {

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

}  // namespace remplacer
