// Reading on Windows. The file is shared with other readers, not with writers;
// it may be deleted meanwhile so that our own rewrite can take its place, and it
// is closed as soon as its last byte is read.
#include "replace/file_source.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "replace/failure.h"
#include "replace/windows/wide_text.h"

namespace remplacer {

FileSource::FileSource(const std::string& path, const std::string& shown_path)
    : path_(path), shown_path_(shown_path) {
  const std::wstring wide_path = FilePathForSystem(path);
  HANDLE file =
      CreateFileW(wide_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder opens only on request; the refusal then says why.
    const DWORD attributes = GetFileAttributesW(wide_path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      throw FolderFailure(shown_path);
    }
    throw OpenFailure(shown_path, static_cast<int>(error));
  }
  fd_.Reset(_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY));
  if (!fd_.valid()) {
    CloseHandle(file);
    throw OpenFailure(shown_path, ERROR_TOO_MANY_OPEN_FILES);
  }
  // Devices, consoles and pipes are not text files.
  if (GetFileType(file) != FILE_TYPE_DISK) throw NotRegularFileFailure(shown_path);
  BY_HANDLE_FILE_INFORMATION about{};
  if (!GetFileInformationByHandle(file, &about)) throw OpenFailure(shown_path, GetLastError());
  info_.st_mode = S_IFREG | ((about.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666);
  info_.st_size =
      static_cast<int64_t>(static_cast<uint64_t>(about.nFileSizeHigh) << 32 | about.nFileSizeLow);
  info_.st_nlink = static_cast<short>(std::min<DWORD>(about.nNumberOfLinks, SHRT_MAX));
}

size_t FileSource::Read(char* buffer, size_t size) {
  if (!fd_.valid()) return 0;
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!ReadFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd_.get())), buffer, asked, &got,
                nullptr)) {
    throw OpenFailure(shown_path_, GetLastError());  // the user knows one failure to read
  }
  if (got == 0) {
    fd_.Reset();  // read whole: no longer in the way of the rewrite
    return 0;
  }
  if (std::memchr(buffer, '\0', got) != nullptr) throw NulByteFailure(shown_path_);
  bytes_read_ += got;
  return got;
}

size_t FileSource::ReadAt(uint64_t offset, char* buffer, size_t size) {
  // The reading handle is let go at the end of the file: a handle of its own then.
  UniqueFd reopened;
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd_.get()));
  if (!fd_.valid()) {
    file = CreateFileW(FilePathForSystem(path_).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw OpenFailure(shown_path_, GetLastError());
    reopened.Reset(_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY));
    if (!reopened.valid()) {
      CloseHandle(file);
      throw OpenFailure(shown_path_, ERROR_TOO_MANY_OPEN_FILES);
    }
  }
  size_t done = 0;
  while (done < size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    if (!ReadFile(file, buffer + done, asked, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      throw OpenFailure(shown_path_, GetLastError());
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// The share modes the file is opened with keep writers away while it is read;
// there is no lock to wait for.
bool FileSource::Lock(LockKind, const std::function<bool()>&, const std::function<void()>&) {
  return true;
}

}  // namespace remplacer
