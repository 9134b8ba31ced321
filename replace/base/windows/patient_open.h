#pragma once
// Opening a file that another program holds for a moment.

#include <windows.h>

#include <string>

namespace remplacer {

// CreateFileW, tried again for about a second while the file is held in a way
// that refuses this open: another rewrite looking at it, a virus scanner or an
// indexer reading it hold it for moments only. A holder that stays is still
// refused with ERROR_SHARING_VIOLATION.
HANDLE CreateFilePatiently(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                           DWORD flags);

}  // namespace remplacer
