#include "replace/file/file_source.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "replace/file/step_hook.h"
#include "replace/messages/failure.h"

namespace remplacer {

FileSource::FileSource(std::shared_ptr<const FileLocation> location, const std::string& shown_path)
    : location_(std::move(location)), shown_path_(shown_path) {
  Open();
  // The file that was found is the one to rewrite: another put under its name
  // since (by a user who may write the folder) is not.
  if (location_->found_status() && !SameFile(*location_->found_status(), status_)) {
    throw ModifiedFailure(shown_path_);
  }
  ReachStep(RewriteStep::kFileOpened);
}

void FileSource::Refuse(const FileStatus& status) const {
  if (status.type == FileStatus::Type::kFolder) throw FolderFailure(shown_path_);
  if (status.type != FileStatus::Type::kRegular) throw NotRegularFileFailure(shown_path_);
}

// UTF-16 text without a NUL byte ("上海" is 0a 4e 77 6d) would otherwise pass
// for text, and its 0a units would be taken for line breaks. Looked for in the
// bytes read anyway, which may come a few at a time.
void FileSource::RefuseWideText(const char* data, size_t size) {
  start_.append(data, std::min(size, kMarkLength - start_.size()));
  for (std::string_view mark : {std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF"),
                                std::string_view("\0\0\xFE\xFF", kMarkLength)}) {
    if (start_.size() >= mark.size() && start_.compare(0, mark.size(), mark) == 0) {
      throw WideTextFailure(shown_path_);
    }
  }
}

void FileSource::Open() {
  // Look before opening: opening a device can have effects of its own.
  if (int error = StatusAt(*location_, status_)) throw OpenFailure(shown_path_, error);
  Refuse(status_);
  if (int error = OpenForReading(*location_, file_)) throw OpenFailure(shown_path_, error);
  // What was opened may not be what was looked at.
  if (int error = StatusOf(file_.get(), status_)) throw OpenFailure(shown_path_, error);
  Refuse(status_);
  bytes_read_ = 0;
  start_.clear();
  dropped_ = 0;
}

bool FileSource::Lock(LockKind kind, const std::function<bool()>& cancelled,
                      const std::function<void()>& waiting, std::chrono::milliseconds waiting_after,
                      std::optional<std::chrono::milliseconds> longest_wait) {
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    const FileLock::Result result = lock_.TryTake(file_.get(), status_, kind);
    if (result == FileLock::Result::kUnsupported) return true;  // no locks here: as before
    if (result == FileLock::Result::kBusy) {
      // Where an open file cannot be renamed over, holding it open would keep
      // the rewrite we wait for from ever finishing.
      if (kOpenFileBlocksReplacement) file_.Reset();
      // Polled rather than waited for, so that a cancel is heard at once.
      if (cancelled && cancelled()) return false;
      if (longest_wait && std::chrono::steady_clock::now() - start >= *longest_wait) {
        throw LockedFailure(shown_path_);
      }
      if (!told && waiting && std::chrono::steady_clock::now() - start >= waiting_after) {
        told = true;
        waiting();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    const FileStatus locked = status_;
    if (!file_.valid()) Open();
    FileStatus at_path;
    if (SameFile(status_, locked) && StatusAt(*location_, at_path) == 0 &&
        SameFile(at_path, status_)) {
      // What was read before the lock may have changed while waiting for it.
      if (int error = StatusOf(file_.get(), status_)) throw OpenFailure(shown_path_, error);
      return true;
    }
    // The rewrite that held the lock put a new file in the old one's place.
    lock_.Release();
    Open();
  }
}

size_t FileSource::Read(char* buffer, size_t size) {
  size_t got = 0;
  if (int error = ReadAtOffset(file_.get(), bytes_read_, buffer, size, got)) {
    throw OpenFailure(shown_path_, error);  // the user knows one failure to read
  }
  if (start_.size() < kMarkLength) RefuseWideText(buffer, got);
  if (std::memchr(buffer, '\0', got) != nullptr) throw NulByteFailure(shown_path_);
  bytes_read_ += got;
  if (drop_cache_ && bytes_read_ - dropped_ >= kDropEvery) {
    ForgetCachedPages(file_.get(), dropped_, bytes_read_ - dropped_);
    dropped_ = bytes_read_;
  }
  return got;
}

size_t FileSource::ReadAt(uint64_t offset, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    size_t got = 0;
    if (int error = ReadAtOffset(file_.get(), offset + done, buffer + done, size - done, got)) {
      throw OpenFailure(shown_path_, error);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

void FileSource::FinishReading() {
  if (kOpenFileBlocksReplacement) file_.Reset();
}

}  // namespace remplacer
