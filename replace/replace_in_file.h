#pragma once
// Replacing a word in a whole file, in any case, in place.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "replace/base/byte_stream.h"
#include "replace/base/reusable_buffer.h"
#include "replace/encoding/code_page.h"
#include "replace/file/file_rewrite.h"
#include "replace/file/file_source.h"
#include "replace/text/match_rule.h"

namespace remplacer {

class LeftoverSweep;

// Memory lent to one file after another, so that many small files cost no
// allocation each. One per thread.
struct ReplaceMemory {
  ReusableBuffer input, output, original;
};

struct ReplaceOptions {
  const CodePage* code_page = &CodePage::Windows1252();
  // Where a match may stand: anywhere, or only as a whole word.
  MatchRule match_rule = MatchRule::kAnywhere;
  // Called as the file is read, at most once per block: bytes read so far, of total.
  std::function<void(uint64_t done, uint64_t total)> progress;
  // Asked once per block; returning true abandons the command with the file untouched.
  std::function<bool()> cancelled;
  // Called once when the file has been held for about a second (waiting_after())
  // by another rewrite of it; the wait goes on until it is free, `cancelled`
  // says so, or `longest_lock_wait` has passed.
  std::function<void()> waiting;
  // How long a lock another program holds is waited for before the file fails
  // (LockedFailure); none: until it is let go or the wait is cancelled, as a
  // window does, where a person is there to decide.
  std::optional<std::chrono::milliseconds> longest_lock_wait;
  // Called once the new content is complete, right before it takes the file's
  // place; from then on the command is no longer asked whether to stop.
  std::function<void()> committing;
  // Count the replacements without writing anything.
  bool dry_run = false;
  // Where not empty, each file rewritten keeps its old content under its
  // name followed by this, beside it (FileRewrite::KeepBackup). A file left
  // as it was, or a dry run, makes none.
  std::string backup_suffix;
  // Each line keeps its own break, and a last line without one stays without,
  // instead of every line ending in CR LF.
  bool keep_line_breaks = false;
  // Memory for the call; when null, the call has its own.
  ReplaceMemory* memory = nullptr;
  // One of many files, to be put in place one after another by a
  // BatchFinisher: a small file's staging file is then named from the start.
  bool among_many_files = false;
  // The file will be tried again once others have freed room on its disk: a
  // folder short of room or inodes for the new content then fails the file,
  // untouched, instead of having it overwritten in place from a copy kept
  // elsewhere, as a file that has no other try left is.
  bool room_may_come = false;
  // The run's sweep of what crashed runs left beside their files: the file's
  // folder is swept before its first staging file there. None when null.
  LeftoverSweep* leftover_sweep = nullptr;

  // Bytes asked of each read.
  size_t read_size() const { return read_size_; }
  // How long a wait for another rewrite's lock lasts before `waiting` is called.
  std::chrono::milliseconds waiting_after() const { return waiting_after_; }

 private:
  // Only the tests ask for less, through their support library
  // (tests/replace_testing/read_size.h), so that reads cut lines anywhere.
  size_t read_size_ = size_t{1} << 20;
  friend void SetReadSize(ReplaceOptions& options, size_t bytes);
  // Likewise (tests/replace_testing/waiting_after.h), so that what happens
  // while a rewrite waits is tested without waiting a second.
  std::chrono::milliseconds waiting_after_ = std::chrono::seconds(1);
  friend void SetWaitingAfter(ReplaceOptions& options, std::chrono::milliseconds wait);
};

struct ReplaceOutcome {
  uint64_t replacements = 0;
  bool cancelled = false;
  // The new content was the old one, byte for byte: the file was left as it
  // was, or would be, in a dry run.
  bool unchanged = false;
  // A line break became CR LF (a lone LF or CR, or none after the last line):
  // what a file written on Unix would not expect. Not looked for in a filter's
  // dry run.
  bool breaks_made_crlf = false;
};

// Rewrites the text file at `path` so that on every line each occurrence of
// `find`, in any case, becomes `replacement`; every line ends in CR LF afterwards
// unless the options keep the breaks. A file whose content would not change is
// not touched. The file is locked against other rewrites while it is read and
// replaced, and is replaced only if no other program changed it meanwhile. It
// keeps its old content until the new one is complete and on disk; how it then
// takes the new one, and what that promises, is told in file_rewrite.h. Throws
// Failure with the French message of whatever went wrong.
//
// Example:
//   ReplaceOptions options;
//   options.code_page = &CodePage::Named("UTF-8");
//   ReplaceOutcome outcome = ReplaceInFile("notes.txt", "chat", "chien", options);
//   // "Le Chat\n" is now "Le chien\r\n"; outcome.replacements == 1
ReplaceOutcome ReplaceInFile(const std::string& path, std::string_view find,
                             std::string_view replacement, const ReplaceOptions& options = {});

// The same rewrite from `source` to `sink`, as a filter does it: streaming, in
// bounded memory, with no lock and no file to put in place. A dry run writes
// nothing to `sink`. Throws Failure.
ReplaceOutcome ReplaceInStream(ByteSource& source, ByteSink& sink, std::string_view find,
                               std::string_view replacement, const ReplaceOptions& options = {});

// ReplaceInFile in two steps, so that a caller with many files can have the new
// contents put in place on other threads: PrepareReplaceInFile reads the file
// and flushes its new content beside it, FinishReplaceInFile puts it in place.
// The file stays locked in between; dropping the prepared replacement instead
// of finishing it leaves the file untouched.
struct PreparedReplacement {
  ReplaceOutcome outcome;
  std::unique_ptr<FileSource> source;  // holds the lock
  // Null when there is nothing to put in place.
  std::unique_ptr<FileRewrite> rewrite;
};
PreparedReplacement PrepareReplaceInFile(const std::string& path, std::string_view find,
                                         std::string_view replacement,
                                         const ReplaceOptions& options = {});
// The same for a file already found (by ResolveName, or by a walk through
// folders), shown as `shown_path`: nothing of its path is looked up again, so
// that a folder of it swapped meanwhile leads nowhere else.
PreparedReplacement PrepareReplaceInFile(const std::shared_ptr<const FileLocation>& target,
                                         const std::string& shown_path, std::string_view find,
                                         std::string_view replacement,
                                         const ReplaceOptions& options = {});
ReplaceOutcome FinishReplaceInFile(PreparedReplacement& prepared, const ReplaceOptions& options);
// FinishReplaceInFile but for letting the lock go, which `prepared` keeps:
// its new content flushed, then put in place, the folder's entry for a rename
// flushed as `folder_flush` says; a cancel before then drops the rewrite. For
// BatchFinisher, which lets the locks go turns later. Throws Failure.
void PutReplacementInPlace(PreparedReplacement& prepared, const ReplaceOptions& options,
                           FileRewrite::FolderFlush folder_flush);

}  // namespace remplacer
