#pragma once
// Replacing a file's content safely.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "replace/base/byte_stream.h"
#include "replace/base/file_status.h"
#include "replace/base/native_file.h"

namespace remplacer {

class BackgroundWriter;
class FileLocation;
class LeftoverSweep;
class StagingFile;

// When the file that holds the new content beside the original gets its
// temporary name (".remplacer-<16 hex digits>.tmp"):
//  - kWhenPlaced: just before it takes the file's place, where the system has
//    anonymous files (Unix' O_TMPFILE): a crash before then leaves nothing;
//  - kAtOnce: when it is made, which costs its folder less; a crash before the
//    file takes its new content leaves that name beside it.
// Where the system has no anonymous files (Windows), it is named at once.
enum class StagingName { kWhenPlaced, kAtOnce };

// Replaces a file's content with the bytes written through it, without ever
// leaving the file unreadable. The new content goes to a staging file and is
// flushed to disk before anything of the original is touched; a rewrite
// dropped before Commit leaves the file as it was and nothing beside it.
//
// The new content then takes the file's place in one of two ways, chosen once
// (ChoosePlacement), the same on every system:
//  - by rename, atomically: at every moment the file is its old or its complete
//    new content, with its owner, mode, access list and attributes;
//  - in place, where a rename would lose something the file has (other names of
//    a hard link; an owner, access list or attribute a new file cannot be given;
//    a folder that takes no new file) or, on Windows, where another program
//    holds the file open so that no rename can pass: its content is overwritten
//    from the staged copy, which keeps the file and everything it carries. This
//    is a weaker promise, stated here: during the copy the file is a mix of new
//    and old. The complete new content stays under a name
//    (`<name>.remplacer-nouveau-<hex>` beside the file, or in the temporary
//    folder) until the overwrite is on disk, a failure then names it, and stop
//    requests are held back meanwhile.
//
// Commit refuses to replace a file that another program renamed, replaced or
// wrote since it was read. Where another program writes the file during the
// overwrite in place, the overwrite stops without cutting the file to the new
// size, so that nothing it appended is lost, and the failure names the copy.
// The copy first makes the file's end the new content's and writes below it
// only; where the new content is shorter, what another program appends
// between the copy's first check and that cut is lost, as no call cuts a file
// only if nobody wrote it since.
//
// The states a rewrite goes through, in this order, and its fields in each
// ("-": either value; "open": the staging file, holding the new content):
//
//   state           staging_   writer_    staged_  flushed_  flush_error_  rename_owed_to_disk_
//   writing         open       none, on   false    false     none          false
//   staged          open       none       true     false     none          false
//   flush failed    open       none       true     false     the error     false
//   flushed         open       none       true     true      none, 0       false
//   renamed, owed   nameless   none       true     true      -             true
//   done            none       none       true     true      -             false
//
//   writing --Stage--> staged --Flush, or FlushTogether's flush--> flushed
//                            \--FlushTogether's own flush failed--> flush failed
//   flushed --Commit(kWithTheBatch), by rename--> renamed, owed --FlushTogether--> done
//   flushed --Commit(kNow), or in place--> done
//
// Flush and Commit first take the states before theirs, so a rewrite may go
// from writing to done in one Commit. A flush failed is never tried again:
// Flush and Commit throw its error. "renamed, owed" keeps the staging file
// open, nameless, only as a handle on the file system to flush; it occurs only
// where placement_ stayed kByRename through the rename. staging_volume_ is
// none until FlushTogether first asks, from staged on, then kept. A rewrite
// destroyed before done leaves the file as it was and removes the staging
// file; a failure in Commit may leave it named, as the failure says.
class FileRewrite : public ByteSink {
 public:
  // `target` is where the file is, symbolic links already resolved; `original` its
  // status once locked, or null when the file is to be made. `shown_path`
  // names it in messages; `naming` says when the staging file gets a name.
  // `as_read`, where given, is the file open as it was read: opening the name
  // for writing may give the file a new identity (overlayfs copies a
  // hard-linked file of its lower layer up into a new one), which is taken
  // for the file read only where the open file read has it too. `sweep`, where
  // given, removes what crashed runs left in the folder the staging file is
  // made in. `room_may_come`: a folder short of room fails the rewrite
  // (ReplaceOptions). Throws the create failure when the file may not be
  // written.
  FileRewrite(std::shared_ptr<const FileLocation> target, const FileStatus* original,
              const std::string& shown_path, StagingName naming = StagingName::kWhenPlaced,
              NativeFile as_read = NoFile(), LeftoverSweep* sweep = nullptr,
              bool room_may_come = false);
  ~FileRewrite() override;
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;

  // Has Commit keep the file's old content under `backup_name`, in its folder
  // (shown as `shown_backup`), before the new content takes its place: by
  // rename, the old file itself takes that name too, and keeps its other
  // names and everything it carries; in place, a copy is made and flushed
  // first. A backup that cannot be made fails the commit with the file
  // untouched; an older backup of that name is replaced.
  void KeepBackup(std::string backup_name, std::string shown_backup);

  // Queues the bytes for the staging file; they are written on a thread of
  // their own while the caller makes the next ones.
  void Write(const char* data, size_t size) override;
  // Finishes writing the new content beside the file and gives it the file's
  // attributes, with nothing waited for nor asked of the disk: a flush to come
  // writes many staged files at once, where starting each on its own would
  // queue small writes that the system then holds back. Throws Failure.
  void Stage();
  // Puts everything written on disk, beside the file, which is untouched so far.
  // Nothing to do after FlushTogether flushed it. Throws Failure.
  void Flush();
  // When the folder's entry for a rename goes to disk: at once, or with the
  // rest of a batch (FlushTogether, which must then follow).
  enum class FolderFlush { kNow, kWithTheBatch };
  // Puts the new content in place, flushing it first if need be. Throws Failure;
  // the original is then intact, unless the message names the copy that holds
  // the new content.
  void Commit(FolderFlush folder_flush = FolderFlush::kNow);

  // Puts what `rewrites` still owe the disk there with one flush of each file
  // system they are on, where the system can (Unix' syncfs), where that flush
  // is known to reach the disk (not through FUSE: FlushesReachTheDisk) and
  // where more than one file is on it: their staged contents before Commit,
  // their renames after Commit(kWithTheBatch). Many files then wait for the
  // disk once, not once each. Otherwise each is flushed on its own, as a
  // single file is: a content, whose failure Commit reports, and a rename by a
  // flush of its folder. Returns how long the files of the next batch should
  // gather, from what these flushes cost (FlushSpacing).
  static std::chrono::steady_clock::duration FlushTogether(
      const std::vector<FileRewrite*>& rewrites);

  // Where the file is.
  const FileLocation& target() const { return *target_; }
  // What FlushTogether asks of each rewrite, which answers for itself.
  // A staged content not yet flushed, or a rename not yet on disk.
  bool OwesTheDisk() const;
  // The file system of its staging file, asked once: only files finished
  // together need it. None where its status cannot be had.
  std::optional<uint64_t> StagingVolume();
  // Its staging file, open: a handle on that file system, to flush it whole
  // or ask how its flushes go. Only while it owes the disk.
  NativeFile staging_file() const;
  // A flush of that whole file system, made after the rewrite's last write or
  // rename, succeeded: what it owed is on disk.
  void FileSystemFlushed();
  // Puts what it owes the disk there by itself, as a single file does: a
  // staged content (a failure is kept, for Commit to report), or a rename, by
  // a flush of its folder.
  void FlushOnItsOwn();

 private:
  enum class Placement { kByRename, kInPlace };
  // `naming` for the staging file beside the original, where it is put in
  // place by rename; `sweep` for its folder.
  void ChoosePlacement(StagingName naming, LeftoverSweep* sweep, bool room_may_come);
  void EnsureUnchangedSinceRead() const;
  void TakeStatusAfterOurOpen(NativeFile as_read);
  enum class Backup { kByLink, kByCopy };
  void KeepOldContent(Backup how);
  void NameTemporarily();
  void PutInPlaceByRename();
  void OverwriteInPlace();
  void NameTheCopy();
  void CopyOver();
  // Throws ModifiedFailure when the file being written over is no longer as
  // the copy's last write left it (`ours`).
  void EnsureOnlyTheCopyWrote(const FileStatus& ours) const;

  std::shared_ptr<const FileLocation> target_;
  std::string shown_path_;
  std::optional<FileStatus> original_;  // as read; none for a file made new
  // The original open for writing: on Unix from the start, on Windows from the
  // overwrite in place on.
  OwnedFile original_file_;
  std::unique_ptr<StagingFile> staging_;    // holds the new content until Commit
  std::string backup_name_, shown_backup_;  // empty: no backup asked for
  Placement placement_ = Placement::kByRename;
  // Declared after staging_, so stopped before the staging file it writes to closes.
  std::unique_ptr<BackgroundWriter> writer_;
  uint64_t size_ = 0;                       // bytes written so far
  bool staged_ = false;                     // everything written, attributes given
  bool flushed_ = false;                    // everything written is on disk
  std::optional<int> flush_error_;          // of the last flush FlushOnItsOwn made, if it made one
  std::optional<uint64_t> staging_volume_;  // its file system, once StagingVolume asked
  // Renamed, and the folder's entry not yet flushed: staging_ stays open,
  // nameless, as a handle on the file system to flush.
  bool rename_owed_to_disk_ = false;
};

// For tests on every system: called during each overwrite in place, after
// each block of the copy and once more after its last check, before the file
// is cut to the new size, while stop requests are held back; returning true
// makes the overwrite fail there as a full disk would. Empty to stop.
void SetOverwriteHookForTesting(std::function<bool()> hook);

}  // namespace remplacer
