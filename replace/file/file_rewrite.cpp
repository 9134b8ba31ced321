#include "replace/file/file_rewrite.h"

#include <algorithm>
#include <vector>

#include "replace/base/stop_deferral.h"
#include "replace/base/system_file.h"
#include "replace/file/background_writer.h"
#include "replace/file/backup_file.h"
#include "replace/file/cleared_by_writing.h"
#include "replace/file/leftover_sweep.h"
#include "replace/file/placement_choice.h"
#include "replace/file/staging_file.h"
#include "replace/file/step_hook.h"
#include "replace/file/temporary_name.h"
#include "replace/messages/failure.h"

namespace remplacer {
namespace {

std::function<bool()>& OverwriteHook() {
  static std::function<bool()> hook;
  return hook;
}

constexpr int kNamingAttempts = 100;

}  // namespace

void SetOverwriteHookForTesting(std::function<bool()> hook) { OverwriteHook() = std::move(hook); }

FileRewrite::FileRewrite(std::shared_ptr<const FileLocation> target, const FileStatus* original,
                         const std::string& shown_path, StagingName naming, NativeFile as_read,
                         LeftoverSweep* sweep, bool room_may_come)
    : target_(std::move(target)), shown_path_(shown_path) {
  ReachStep(RewriteStep::kStaging);
  if (original != nullptr) {
    original_ = *original;
    // The name may no longer be the file's: the rewrite begins once the new
    // content differs, and the file may have been changed or renamed meanwhile.
    EnsureUnchangedSinceRead();
    // A rename would go through where the file itself is read-only: ask first.
    if (int error = ProbeWritable(*target_, original_file_)) {
      EnsureUnchangedSinceRead();
      throw CreateFailure(shown_path_, error);
    }
    TakeStatusAfterOurOpen(as_read);
  }
  ChoosePlacement(naming, sweep, room_may_come);
}

FileRewrite::~FileRewrite() = default;

void FileRewrite::ChoosePlacement(StagingName naming, LeftoverSweep* sweep, bool room_may_come) {
  int error = 0;
  staging_ = StagingFile::CreateBeside(*target_, naming, error);
  // A disk short of room or inodes takes new files again once others are
  // freed: no reason to give up the rename while that may still come.
  if (!staging_ && room_may_come && OutOfRoom(error)) throw NoRoomBesideFailure(shown_path_, error);
  if (staging_ && sweep != nullptr) sweep->SweepFolderOf(*target_, *staging_);
  const bool by_rename =
      GoesByRename(original_ ? &*original_ : nullptr, staging_ != nullptr,
                   [this] { return staging_->TakeAttributesOf(original_file_.get()); });
  if (by_rename) {
    if (!staging_) throw CreateFailure(shown_path_, error);
    placement_ = Placement::kByRename;
    return;
  }
  // Made anew where it took part of the file's attributes only (a mode, say,
  // without the access list that narrows it), and may be more open than the
  // file: then it has none, and only its maker may read it. Made anew too where
  // it was named at once: the copy is named after its file (NameTheCopy), so
  // that a failure part-way leaves it where the user looks.
  if (staging_ && (original_->links == 1 || naming == StagingName::kAtOnce)) {
    staging_ = StagingFile::CreateBeside(*target_, StagingName::kWhenPlaced, error);
    if (!staging_ && room_may_come && OutOfRoom(error))
      throw NoRoomBesideFailure(shown_path_, error);
  }
  if (!staging_) {
    int ignored = 0;
    staging_ = StagingFile::CreateInTemporaryFolder(ignored);
    // Without a named copy the overwrite could lose the file: refuse, with the
    // reason the folder gave.
    if (!staging_) throw CreateFailure(shown_path_, error);
  }
  placement_ = Placement::kInPlace;
}

void FileRewrite::KeepBackup(std::string backup_name, std::string shown_backup) {
  backup_name_ = std::move(backup_name);
  shown_backup_ = std::move(shown_backup);
}

void FileRewrite::Write(const char* data, size_t size) {
  // The new content is about as long as the old.
  if (!writer_) {
    writer_ = std::make_unique<BackgroundWriter>(staging_->file(), original_ ? original_->size : 0);
  }
  writer_->Write(data, size);
  size_ += size;
}

void FileRewrite::Stage() {
  if (staged_) return;
  if (writer_) writer_->Finish();
  writer_.reset();
  if (placement_ == Placement::kByRename) {
    // Given when the rewrite was chosen, and again now where writing cleared
    // some of them (the set-user-ID bits, file capabilities).
    const int error = original_ ? staging_->RetakeAttributesClearedByWriting(original_file_.get())
                                : staging_->TakeNewFileAttributes();
    if (error != 0) throw CreateFailure(shown_path_, error);
  }
  staged_ = true;
}

void FileRewrite::Flush() {
  Stage();
  if (flushed_) return;
  // A flush that failed once is not tried again: it may say the data is on
  // disk when the system has dropped it.
  if (int error = flush_error_ ? *flush_error_ : FlushToDisk(staging_->file())) {
    throw WriteFailure(error);
  }
  flushed_ = true;
}

void FileRewrite::Commit(FolderFlush folder_flush) {
  Flush();
  ReachStep(RewriteStep::kPuttingInPlace);
  EnsureUnchangedSinceRead();
  // From here the staged file gets a name, and in place the file is being
  // overwritten: a stop must wait until the file is whole and the name gone.
  StopDeferral defer;
  if (placement_ == Placement::kByRename) {
    KeepOldContent(Backup::kByLink);
    PutInPlaceByRename();
    if (placement_ == Placement::kByRename && folder_flush == FolderFlush::kWithTheBatch) {
      rename_owed_to_disk_ = true;
      return;
    }
    // Makes the rename itself durable; the file is whole whether or not this succeeds.
    staging_->FlushFolder();
  } else {
    OverwriteInPlace();
  }
  staging_.reset();  // drops the copy's name once the file holds the new content
}

std::chrono::steady_clock::duration FileRewrite::FlushTogether(
    const std::vector<FileRewrite*>& rewrites) {
  // The files that owe the disk something, by file system. One flush of a file
  // system writes whatever other programs left there too, which a file's own
  // flush does not wait for: it is worth it for more than one file only, and
  // only where it is known to reach the disk.
  struct Volume {
    uint64_t id;
    bool flushes_at_once;
    unsigned spacing;  // FlushSpacing
    size_t owing = 0;
    std::optional<int> flushed;  // the flush's error, once made
  };
  std::vector<Volume> volumes;
  const auto volume_of = [&volumes](FileRewrite& rewrite) -> Volume* {
    const std::optional<uint64_t> id = rewrite.StagingVolume();
    if (!id) return nullptr;
    for (Volume& volume : volumes) {
      if (volume.id == *id) return &volume;
    }
    NativeFile on = rewrite.staging_file();
    return &volumes.emplace_back(
        Volume{*id, FlushesReachTheDisk(on), FlushSpacing(on), 0, std::nullopt});
  };
  for (FileRewrite* rewrite : rewrites) {
    if (!rewrite->OwesTheDisk()) continue;
    if (Volume* volume = volume_of(*rewrite)) ++volume->owing;
  }
  std::chrono::steady_clock::duration spacing{};
  for (FileRewrite* rewrite : rewrites) {
    if (!rewrite->OwesTheDisk()) continue;
    Volume* volume = volume_of(*rewrite);
    bool flushed = false;
    if (volume != nullptr && volume->flushes_at_once && volume->owing > 1) {
      if (!volume->flushed) {
        const auto began = std::chrono::steady_clock::now();
        volume->flushed = FlushFileSystem(rewrite->staging_file());
        spacing = std::max(spacing, (std::chrono::steady_clock::now() - began) * volume->spacing);
      }
      flushed = *volume->flushed == 0;
    }
    if (flushed) {
      rewrite->FileSystemFlushed();
    } else {
      rewrite->FlushOnItsOwn();
    }
  }
  return spacing;
}

bool FileRewrite::OwesTheDisk() const { return (staged_ && !flushed_) || rename_owed_to_disk_; }

std::optional<uint64_t> FileRewrite::StagingVolume() {
  FileStatus staged;
  if (!staging_volume_ && StatusOf(staging_->file(), staged) == 0) staging_volume_ = staged.volume;
  return staging_volume_;
}

NativeFile FileRewrite::staging_file() const { return staging_->file(); }

void FileRewrite::FileSystemFlushed() {
  if (!rename_owed_to_disk_) {
    flushed_ = true;
    return;
  }
  rename_owed_to_disk_ = false;
  staging_.reset();
}

void FileRewrite::FlushOnItsOwn() {
  if (!rename_owed_to_disk_) {
    // Here too, so that Commit, which reports any failure, need not wait for
    // the disk.
    flush_error_ = FlushToDisk(staging_->file());
    flushed_ = flush_error_ == 0;
    return;
  }
  staging_->FlushFolder();  // as Commit does for one file
  rename_owed_to_disk_ = false;
  staging_.reset();
}

void FileRewrite::EnsureUnchangedSinceRead() const {
  if (!original_) return;
  FileStatus now;
  if (int error = StatusAt(*target_, now)) {
    if (error == kNoSuchFile) throw ModifiedFailure(shown_path_);
    throw CreateFailure(shown_path_, error);
  }
  if (!Untouched(*original_, now)) throw ModifiedFailure(shown_path_);
}

// Opening a file for writing may change its status: on overlayfs it copies a
// file of the lower layer up, which moves its status change time and, for a
// hard-linked one, gives it a new inode. The later checks compare against the
// status after that open, and accept nothing else of it: the file read (or
// the one it became, as its open file shows), its content as long and last
// written when it was read. Its attributes are taken from here on.
void FileRewrite::TakeStatusAfterOurOpen(NativeFile as_read) {
  FileStatus opened;
  const int error =
      original_file_.valid() ? StatusOf(original_file_.get(), opened) : StatusAt(*target_, opened);
  if (error == kNoSuchFile) throw ModifiedFailure(shown_path_);
  if (error != 0) throw CreateFailure(shown_path_, error);
  FileStatus read_now;
  const bool same_file =
      SameFile(*original_, opened) ||
      (as_read != NoFile() && StatusOf(as_read, read_now) == 0 && SameFile(read_now, opened));
  if (!same_file || opened.size != original_->size || opened.modified != original_->modified) {
    throw ModifiedFailure(shown_path_);
  }
  original_ = opened;
}

void FileRewrite::KeepOldContent(Backup how) {
  if (backup_name_.empty() || !original_) return;
  bool other_file = false;
  int error = how == Backup::kByLink ? LinkAsBackup(*target_, *original_, backup_name_, other_file)
                                     : CopyAsBackup(*target_, *original_, backup_name_, other_file);
  // A file system without hard links still takes a copy.
  if (error != 0 && how == Backup::kByLink) {
    error = CopyAsBackup(*target_, *original_, backup_name_, other_file);
  }
  if (other_file) throw ModifiedFailure(shown_path_);
  if (error != 0) throw BackupFailure(shown_path_, shown_backup_, error);
  // A new name changes the file's status: the checks that follow take it as
  // it is now, provided nothing else changed.
  FileStatus now;
  if (int status_error = StatusAt(*target_, now)) throw CreateFailure(shown_path_, status_error);
  if (!SameFile(*original_, now) || now.size != original_->size ||
      now.modified != original_->modified) {
    throw ModifiedFailure(shown_path_);
  }
  original_ = now;
}

void FileRewrite::NameTemporarily() {
  for (int attempt = 0; !staging_->named(); ++attempt) {
    int error = 0;
    const StagingFile::Naming naming = staging_->GiveName(NewTemporaryName(), error);
    if (naming == StagingFile::Naming::kNamed) return;
    if (naming != StagingFile::Naming::kTaken || attempt == kNamingAttempts) {
      throw CreateFailure(shown_path_, error);
    }
  }
}

void FileRewrite::PutInPlaceByRename() {
  NameTemporarily();
  const int error = staging_->ReplaceByName(*target_);
  if (error == 0) return;
  // Windows: a reader that shares writing but not renaming still lets the
  // content be written over; Unix: so does a file mounted over its name.
  if (original_ && (HeldOpenElsewhere(error) || NameCannotBeReplaced(error))) {
    placement_ = Placement::kInPlace;
    OverwriteInPlace();
    return;
  }
  FileStatus now;
  if (original_ && StatusAt(*target_, now) == kNoSuchFile) {
    // The rename took the old file away before it failed (Windows' ReplaceFileW
    // can): the new content is all there is, and stays under a name of its own.
    try {
      NameTheCopy();
    } catch (const Failure&) {
      // Kept under its temporary name, which the message gives.
    }
    const std::string copy = staging_->path();
    staging_->Forget();
    throw InPlaceFailure(CreateFailure(shown_path_, error), shown_path_, copy);
  }
  throw CreateFailure(shown_path_, error);
}

void FileRewrite::OverwriteInPlace() {
  // Also where a rename was refused after the old file got the backup's name:
  // the overwrite would write into it, so a copy takes that name instead.
  KeepOldContent(Backup::kByCopy);
  NameTheCopy();
  if (int error = OpenForOverwrite(*target_, original_file_))
    throw CreateFailure(shown_path_, error);
  // Opened by its name after it was read: it must be the file that was read,
  // as it was then.
  FileStatus opened;
  if (StatusOf(original_file_.get(), opened) != 0 || !Untouched(*original_, opened)) {
    throw ModifiedFailure(shown_path_);
  }
  // Before anything is written: claiming room is a write too.
  ClearedByWriting cleared;
  if (int error = SaveWhatWritingClears(original_file_.get(), cleared)) {
    throw CreateFailure(shown_path_, error);
  }
  // Claims the room first, so that the copy cannot stop half-way on a full disk.
  if (size_ > original_->size) {
    if (int error = ReserveRoom(original_file_.get(), size_)) throw WriteFailure(error);
  }
  try {
    CopyOver();
    // Only onto the whole new content: a file left a mix keeps no privilege.
    if (int error = GiveBackWhatWritingCleared(original_file_.get(), cleared)) {
      throw CreateFailure(shown_path_, error);
    }
    if (int error = FlushToDisk(original_file_.get())) throw WriteFailure(error);
  } catch (const Failure& failure) {
    // The file may be a mix now: the complete new content must survive.
    const std::string copy = staging_->path();
    staging_->Forget();
    throw InPlaceFailure(failure, shown_path_, copy);
  }
}

// From here until the overwrite is on disk, a crash leaves the complete new
// content under a name the user can find, beside the file where possible.
// Never a temporary name, which a later run takes for a crash's leftover.
void FileRewrite::NameTheCopy() {
  const std::string short_prefix = ".remplacer-nouveau-";
  std::string prefix = target_->name() + short_prefix;
  for (int attempt = 0;; ++attempt) {
    int error = 0;
    const StagingFile::Naming naming = staging_->GiveName(prefix + RandomHex(8), error);
    if (naming == StagingFile::Naming::kNamed) break;
    if (naming == StagingFile::Naming::kTooLong && prefix != short_prefix) {
      prefix = short_prefix;  // the file's name is as long as names go
      continue;
    }
    if (naming != StagingFile::Naming::kTaken || attempt == kNamingAttempts) {
      throw CreateFailure(shown_path_, error);
    }
  }
  if (int error = staging_->FlushFolder()) throw WriteFailure(error);
}

// Another program that appends to the file meanwhile writes at its end: the
// copy first makes that end the new content's, and then writes below it only,
// so that what is appended from then on is never written over nor cut off.
// A shorter new content cuts the file first; a longer one has its part past
// the old end written first. Cut last, the cut would wait for an append under
// way during the copy's last write, and lose it.
void FileRewrite::CopyOver() {
  const NativeFile from = staging_->file();
  const NativeFile to = original_file_.get();
  // The file's status after each of the copy's own writes: anything else that
  // changes it meanwhile is another program's work.
  FileStatus ours;
  if (int error = StatusOf(to, ours)) throw WriteFailure(error);
  // Claiming room may have changed its status, but not its size.
  if (ours.size != original_->size) throw ModifiedFailure(shown_path_);
  if (ours.size > size_) {
    if (int error = SetSize(to, size_)) throw WriteFailure(error);
    if (int error = StatusOf(to, ours)) throw WriteFailure(error);
    if (ours.size != size_) throw ModifiedFailure(shown_path_);
  }
  const uint64_t old_end = ours.size;
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(size_, 1 << 20)));
  const auto copy = [&](uint64_t offset, uint64_t end, bool past_the_end) {
    while (offset < end) {
      size_t got = 0;
      const size_t wanted = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - offset));
      if (int error = ReadAtOffset(from, offset, buffer.data(), wanted, got)) {
        throw WriteFailure(error);
      }
      if (got == 0) throw WriteFailure();  // the copy is shorter than it was written
      EnsureOnlyTheCopyWrote(ours);
      if (int error = past_the_end ? WriteAtEnd(to, offset, buffer.data(), got)
                                   : WriteAtOffset(to, offset, buffer.data(), got)) {
        throw WriteFailure(error);
      }
      offset += got;
      const uint64_t size_written = std::max(ours.size, offset);
      if (int error = StatusOf(to, ours)) throw WriteFailure(error);
      if (ours.size != size_written) throw ModifiedFailure(shown_path_);
      if (OverwriteHook() && OverwriteHook()()) throw WriteFailure();
    }
  };
  // Past the end, appended: a line another program appends just before is
  // moved on, not written over, and the size then tells of it.
  copy(old_end, size_, true);
  copy(0, old_end, false);
  EnsureOnlyTheCopyWrote(ours);
  if (OverwriteHook() && OverwriteHook()()) throw WriteFailure();
}

void FileRewrite::EnsureOnlyTheCopyWrote(const FileStatus& ours) const {
  FileStatus now;
  if (int error = StatusOf(original_file_.get(), now)) throw WriteFailure(error);
  if (!Untouched(ours, now)) throw ModifiedFailure(shown_path_);
}

}  // namespace remplacer
