#pragma once
// The few file calls whose form differs between systems, each system's own
// (linux/system_file.cpp, windows/system_file.cpp). Everything decided about a
// file (what is refused, when to wait, how the new content takes its place) is
// decided once, above them, in file_source.cpp and file_rewrite.cpp.
//
// Each call returns 0 or the system's error number (errno, or GetLastError on
// Windows), which the shared code only hands on to the messages. Where it must
// tell one error from another, the call says so itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "replace/base/file_status.h"
#include "replace/base/native_file.h"

namespace remplacer {

// The error a missing file gives: ENOENT and ERROR_FILE_NOT_FOUND agree.
constexpr int kNoSuchFile = 2;

// Whether `error` says the disk had no room or no inode left for what was to be
// written or made (ENOSPC, EDQUOT; ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL), or the program no open
// file left (EMFILE, ENFILE; ERROR_TOO_MANY_OPEN_FILES): room that other files
// in progress may give back.
bool OutOfRoom(int error);
bool OutOfOpenFiles(int error);

// Where the file to rewrite is: a folder and a name in it, found once by the
// resolver (name_resolution.h) or by a walk. On Unix the folder is open, and
// every later call is made relative to it, never following a link at the
// name: whatever the path names by then (a folder swapped for a link by
// another user), each step happens in the folder that held the file that was
// read. On Windows, whose calls take paths, it is the whole path.
class FileLocation {
 public:
  // `name` in the open `folder` (none on Windows); `path` is shown in messages
  // and, on Windows, is what the calls take. `found_status`, where known, is the
  // file that the name held when it was found: reading another is refused.
  FileLocation(std::shared_ptr<const OwnedFile> folder, std::string name, std::string path,
               std::optional<FileStatus> found_status = std::nullopt)
      : folder_(std::move(folder)),
        name_(std::move(name)),
        path_(std::move(path)),
        found_status_(std::move(found_status)) {}

  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }
  // Unix: the folder, open at least for lookups; nothing on Windows.
  NativeFile folder() const { return folder_ ? folder_->get() : NoFile(); }
  const std::optional<FileStatus>& found_status() const { return found_status_; }
  // The same for files found in one folder by one walk or resolution: a key
  // to take their renames together by.
  const void* folder_key() const { return folder_.get(); }

 private:
  std::shared_ptr<const OwnedFile> folder_;
  std::string name_;
  std::string path_;
  std::optional<FileStatus> found_status_;
};

// The status of the file at `location`, a link at its very end not followed on
// Unix. Looks without opening the file for reading, since opening a device can
// have effects. A file of a pseudo file system (Linux's /proc and /sys) is
// kOther: it looks like an empty ordinary file, and writing it changes the
// kernel's settings.
int StatusAt(const FileLocation& location, FileStatus& status);
int StatusOf(NativeFile file, FileStatus& status);

// Opens a regular file for reading, shared with other readers and not with
// writers where the system can say so (Windows); never waits on a FIFO.
int OpenForReading(const FileLocation& location, OwnedFile& file);

// Reads once, at most `size` bytes from `offset`, leaving any file position as
// it is; `got` is 0 at the end of the file.
int ReadAtOffset(NativeFile file, uint64_t offset, char* buffer, size_t size, size_t& got);
int WriteAtOffset(NativeFile file, uint64_t offset, const char* data, size_t size);
// Writes at the file's end, which was `end` when last looked at. Where the
// system appends in one step (Linux' RWF_APPEND), the bytes go after whatever
// another program appended in between, and write over nothing of it;
// elsewhere (Windows, where nobody else may write meanwhile) at `end`.
int WriteAtEnd(NativeFile file, uint64_t end, const char* data, size_t size);
// Writes every byte at the file's position, going on after short writes.
int WriteFully(NativeFile file, const char* data, size_t size);
int SetSize(NativeFile file, uint64_t size);
// Puts everything written to the file on disk.
int FlushToDisk(NativeFile file);
// Puts everything written to the file system that holds `file` on disk, for
// all its files at once: on a journaled file system, one commit of the journal
// where a flush of each file would cost one each. An error where the system has
// no such call (Windows): its files are then flushed one by one.
int FlushFileSystem(NativeFile file);
// Whether FlushFileSystem does anything on this system.
bool FileSystemsFlushAtOnce();
// Whether the file system that holds `file` is known to put on disk all that
// FlushFileSystem, and a folder's flush, ask of it: those the kernel itself
// writes to a disk or keeps in memory only (ext4, xfs, btrfs, tmpfs) and an
// overlay of them, whose flushes are its upper layer's. Not FUSE (ntfs-3g,
// sshfs, bindfs, gvfs): there a file's own flush reaches the file system
// beneath, but the file system's flush does nothing and a folder's need not
// either. Nor a file system not named here, nor any on Windows.
bool FlushesReachTheDisk(NativeFile file);
// How many times a flush's cost the files flushed together by the next one
// should gather for, on the file system that holds `file`. Where a flush holds
// up the file system's other work while it runs (btrfs' transaction commit,
// xfs' log force), fewer and larger batches pay that less often; where the
// journal commits beside the work (ext4), waiting only delays. 0: none.
unsigned FlushSpacing(NativeFile file);
// Makes the file's later writes go straight to the disk, past the system's
// cache, or through it again. Such writes must be in whole sectors, from
// memory and at offsets aligned to them. An error where the file system or
// the system takes no such switch.
int WriteStraightToDisk(NativeFile file, bool on);
// Asks for `length` bytes from `offset` to start going to disk now. A hint: a
// later flush reports any error.
void StartWriteBack(NativeFile file, uint64_t offset, uint64_t length);
// Lets the system forget the file's cached pages in that range. A hint.
void ForgetCachedPages(NativeFile file, uint64_t offset, uint64_t length);
// Claims room for `size` bytes without changing the file's size, so that a copy
// over it cannot stop half-way on a full disk. 0 where the file system cannot.
int ReserveRoom(NativeFile file, uint64_t size);

// On Windows a file open for reading cannot be renamed over, even by its
// reader: the reading lets it go once it is read whole. On Unix the open file
// also holds the lock (FileLock), so it stays open.
extern const bool kOpenFileBlocksReplacement;

// The advisory lock that makes two rewrites of one file follow each other. On
// Unix it is flock() on the open file; on Windows, where nothing may hold the
// file open while it is renamed over, a named mutex for the file's volume and
// index, which stays with the file that was read whatever becomes of its name.
class FileLock {
 public:
  enum class Kind { kShared, kExclusive };
  enum class Result { kTaken, kBusy, kUnsupported };

  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Never waits. On Windows the lock is the taking thread's, and is let go by
  // the same thread (when the FileSource that holds it is destroyed).
  Result TryTake(NativeFile file, const FileStatus& status, Kind kind);
  void Release();

 private:
  // Windows: the mutex, while taken. Unix has nothing to keep: flock() belongs
  // to the open file.
  [[maybe_unused]] NativeFile held_ = NoFile();
};

// `path` opened for writing, where this must be asked before anything is
// written: on Unix the open itself, kept for an overwrite in place; on Windows
// (where the reading still holds the file) its read-only attribute, and
// `file` stays closed until OpenForOverwrite.
int ProbeWritable(const FileLocation& location, OwnedFile& file);
// `file` as ProbeWritable left it, now open for writing.
int OpenForOverwrite(const FileLocation& location, OwnedFile& file);

}  // namespace remplacer
