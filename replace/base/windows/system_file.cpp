#include "replace/base/system_file.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "replace/base/windows/patient_open.h"
#include "wide_text/wide_text.h"

namespace remplacer {
namespace {

constexpr DWORD kMostPerCall = 1u << 30;

int LastError() { return static_cast<int>(GetLastError()); }

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

int64_t Ticks(const LARGE_INTEGER& time) { return time.QuadPart; }

int Describe(HANDLE file, FileStatus& status) {
  // Devices, consoles and pipes say nothing more of themselves.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    status = {};
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION about{};
  if (!GetFileInformationByHandle(file, &about)) return LastError();
  FILE_BASIC_INFO times{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times)) {
    return LastError();
  }
  status.type = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileStatus::Type::kFolder
                                                                    : FileStatus::Type::kRegular;
  status.volume = about.dwVolumeSerialNumber;
  status.id = static_cast<uint64_t>(about.nFileIndexHigh) << 32 | about.nFileIndexLow;
  status.size = static_cast<uint64_t>(about.nFileSizeHigh) << 32 | about.nFileSizeLow;
  status.modified = Ticks(times.LastWriteTime);
  status.changed = Ticks(times.ChangeTime);
  status.links = about.nNumberOfLinks;
  return 0;
}

}  // namespace

// Error numbers travel beside the Unix ones; "no such file" reads the same, so
// that ReplaceInFile can name it the one way on every system.
static_assert(kNoSuchFile == ERROR_FILE_NOT_FOUND);

bool OutOfRoom(int error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

bool OutOfOpenFiles(int error) { return error == ERROR_TOO_MANY_OPEN_FILES; }

NativeFile NoFile() { return INVALID_HANDLE_VALUE; }
void CloseFile(NativeFile file) { CloseHandle(file); }

const bool kOpenFileBlocksReplacement = true;

int StatusAt(const FileLocation& location, FileStatus& status) {
  // Asks for nothing but attributes: no share mode of another program stands in the way.
  HANDLE file = CreateFileW(FilePathForSystem(location.path()).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  const int error = Describe(file, status);
  CloseHandle(file);
  return error;
}

int StatusOf(NativeFile file, FileStatus& status) { return Describe(file, status); }

int OpenForReading(const FileLocation& location, OwnedFile& file) {
  file.Reset(CreateFilePatiently(FilePathForSystem(location.path()), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
  return file.valid() ? 0 : LastError();
}

// Every read and write names its offset: the file's own position, which an
// offset also moves on a synchronous handle, is never relied on.
int ReadAtOffset(NativeFile file, uint64_t offset, char* buffer, size_t size, size_t& got) {
  OVERLAPPED at = At(offset);
  DWORD done = 0;
  got = 0;
  if (!ReadFile(file, buffer, static_cast<DWORD>(std::min<size_t>(size, kMostPerCall)), &done,
                &at)) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : LastError();
  }
  got = done;
  return 0;
}

int WriteAtOffset(NativeFile file, uint64_t offset, const char* data, size_t size) {
  while (size > 0) {
    OVERLAPPED at = At(offset);
    DWORD done = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(std::min<size_t>(size, kMostPerCall)), &done,
                   &at)) {
      return LastError();
    }
    if (done == 0) return ERROR_WRITE_FAULT;
    data += done;
    size -= done;
    offset += done;
  }
  return 0;
}

int WriteAtEnd(NativeFile file, uint64_t end, const char* data, size_t size) {
  return WriteAtOffset(file, end, data, size);
}

int WriteFully(NativeFile file, const char* data, size_t size) {
  while (size > 0) {
    DWORD done = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(std::min<size_t>(size, kMostPerCall)), &done,
                   nullptr)) {
      return LastError();
    }
    if (done == 0) return ERROR_WRITE_FAULT;
    data += done;
    size -= done;
  }
  return 0;
}

int SetSize(NativeFile file, uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) ? 0 : LastError();
}

int FlushToDisk(NativeFile file) { return FlushFileBuffers(file) ? 0 : LastError(); }

// Flushing a volume takes an administrator's handle on it.
int FlushFileSystem(NativeFile) { return ERROR_NOT_SUPPORTED; }
bool FileSystemsFlushAtOnce() { return false; }
bool FlushesReachTheDisk(NativeFile) { return false; }
unsigned FlushSpacing(NativeFile) { return 0; }

// Unbuffered writes are chosen when a file is opened, not afterwards.
int WriteStraightToDisk(NativeFile, bool) { return ERROR_NOT_SUPPORTED; }

// Windows writes back on its own; FlushFileBuffers at the end waits for the rest.
void StartWriteBack(NativeFile, uint64_t, uint64_t) {}
void ForgetCachedPages(NativeFile, uint64_t, uint64_t) {}

int ReserveRoom(NativeFile file, uint64_t size) {
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(file, FileAllocationInfo, &room, sizeof room)) return 0;
  const DWORD error = GetLastError();
  // Some file systems (and Wine) cannot reserve room; the copy goes on without.
  if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
      error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_INVALID_FUNCTION) {
    return 0;
  }
  return static_cast<int>(error);
}

// A named mutex, since the file itself cannot stay open while it is renamed
// over. Its name is the file's volume and index, so it stays with the file
// that was read, as flock() does on Unix; any session's rewrites see it.
// Readers (a dry run) take it too: Windows has no shared form of a mutex.
FileLock::Result FileLock::TryTake(NativeFile, const FileStatus& status, Kind) {
  wchar_t name[80];
  swprintf(name, sizeof name / sizeof *name, L"Global\\remplacer-%08llx-%016llx",
           static_cast<unsigned long long>(status.volume),
           static_cast<unsigned long long>(status.id));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  // Where the global names are out of reach, the session's own still keep its
  // rewrites apart.
  if (mutex == nullptr) mutex = CreateMutexW(nullptr, FALSE, name + std::wcslen(L"Global\\"));
  if (mutex == nullptr) return Result::kUnsupported;
  // A holder that died lets it go abandoned: the file was left as that rewrite
  // left it, old or new, and is taken as it is.
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    held_ = mutex;
    return Result::kTaken;
  }
  CloseHandle(mutex);
  return waited == WAIT_TIMEOUT ? Result::kBusy : Result::kUnsupported;
}

void FileLock::Release() {
  if (held_ == NoFile()) return;
  ReleaseMutex(held_);
  CloseHandle(held_);
  held_ = NoFile();
}

int ProbeWritable(const FileLocation& location, OwnedFile&) {
  // Nothing is written to a read-only file, not even by a rename over it.
  const DWORD attributes = GetFileAttributesW(FilePathForSystem(location.path()).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  return (attributes & FILE_ATTRIBUTE_READONLY) ? ERROR_ACCESS_DENIED : 0;
}

int OpenForOverwrite(const FileLocation& location, OwnedFile& file) {
  // Reading its attributes too: the overwrite watches for another program's writes.
  file.Reset(CreateFilePatiently(FilePathForSystem(location.path()),
                                 GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  return file.valid() ? 0 : LastError();
}

}  // namespace remplacer
