/*
 * Retries an open only after a sharing violation; success or any other failure returns at once,
 * with GetLastError still set for the caller.
 */
#include "replace/base/windows/patient_open.h"

namespace remplacer {

HANDLE CreateFilePatiently(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                           DWORD flags) {
  // 50 tries leave 49 pauses of 20 ms, 980 ms.
  constexpr int kTries = 50;
  constexpr DWORD kPauseMs = 20;
  for (int attempt = 1;; ++attempt) {
    HANDLE file = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
        attempt == kTries) {
      return file;
    }
    Sleep(kPauseMs);
  }
}

}  // namespace remplacer
