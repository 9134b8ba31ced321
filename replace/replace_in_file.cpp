#include "replace/replace_in_file.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include "replace/encoding/text_validity.h"
#include "replace/file/change_detector.h"
#include "replace/file/file_source.h"
#include "replace/file/name_resolution.h"
#include "replace/messages/failure.h"
#include "replace/text/line_writer.h"
#include "replace/text/matcher.h"
#include "replace/text/text_reader.h"

namespace remplacer {
namespace {

// The rewrite, begun at the first byte written: a file whose new content
// turns out to be its old one then costs no staging file (on ext4, a new
// inode, and a search of the inode tables that many workers would share).
class RewriteOnFirstWrite final : public ByteSink {
 public:
  RewriteOnFirstWrite(std::shared_ptr<const FileLocation> target, const FileSource& source,
                      const std::string& path, StagingName naming, LeftoverSweep* sweep,
                      bool room_may_come, const std::string& backup_suffix)
      : target_(std::move(target)),
        source_(source),
        path_(path),
        naming_(naming),
        sweep_(sweep),
        room_may_come_(room_may_come),
        backup_suffix_(backup_suffix) {}
  void Write(const char* data, size_t size) override {
    Begin();
    rewrite_->Write(data, size);
  }
  // A new content may be empty, and so begin without a byte.
  void Begin() {
    if (rewrite_) return;
    rewrite_ = std::make_unique<FileRewrite>(target_, &source_.status(), path_, naming_,
                                             source_.file(), sweep_, room_may_come_);
    if (!backup_suffix_.empty()) {
      rewrite_->KeepBackup(target_->name() + backup_suffix_, target_->path() + backup_suffix_);
    }
  }
  std::unique_ptr<FileRewrite> Take() { return std::move(rewrite_); }

 private:
  std::shared_ptr<const FileLocation> target_;
  const FileSource& source_;  // as read and locked
  const std::string& path_;
  const StagingName naming_;
  LeftoverSweep* const sweep_;
  const bool room_may_come_;
  const std::string& backup_suffix_;
  std::unique_ptr<FileRewrite> rewrite_;  // none until the first write
};

// Takes bytes and keeps none: a dry run's new content, compared and dropped.
class DroppingSink final : public ByteSink {
 public:
  void Write(const char*, size_t) override {}
};

// The rewrite's one loop: from `source` to `sink` (nowhere when null), with
// buffers in proportion to `size`, the bytes expected. `after_block` is called
// after each block. Fills in the replacements and the breaks made CR LF;
// returns false when `options.cancelled` stopped it.
bool RewriteText(ByteSource& source, ByteSink* sink, uint64_t size, std::string_view find,
                 std::string_view replacement, const ReplaceOptions& options, ReplaceMemory& memory,
                 const std::function<void()>& after_block, ReplaceOutcome& outcome) {
  Matcher matcher(find, replacement, *options.code_page, options.match_rule);
  // A small file is read in one go and written in one piece.
  TextReader reader(source, static_cast<size_t>(std::min<uint64_t>(options.read_size(), size + 1)),
                    matcher.min_piece(), &memory.input);
  LineWriter writer(sink, options.keep_line_breaks ? LineBreaks::kKeep : LineBreaks::kCrLf,
                    &memory.output,
                    static_cast<size_t>(std::min<uint64_t>(2 * size + 2, LineWriter::kCapacity)));
  std::string_view text;
  bool at_end = false;
  while (reader.Next(text, at_end)) {
    reader.Consume(matcher.Rewrite(text, at_end, writer));
    outcome.replacements = matcher.replacements();
    if (options.cancelled && options.cancelled()) return false;
    after_block();
  }
  writer.Finish();
  outcome.replacements = matcher.replacements();
  outcome.breaks_made_crlf = writer.BreaksChanged();
  return true;
}

// Many files are put in place one after another, each under its folder's
// lock, where naming an anonymous staging file costs more than making a named
// one (on ext4 it leaves the list of files to free at mount, a second change
// besides the name): a small file's is named from the start, by the thread
// that writes it, and a crash until its rename leaves that name. A large one
// stays anonymous while it is written, which takes long enough for a crash to
// come, and then leaves nothing behind; so does one file alone.
StagingName StagingNameFor(uint64_t size, const ReplaceOptions& options) {
  return options.among_many_files && size < options.read_size() ? StagingName::kAtOnce
                                                                : StagingName::kWhenPlaced;
}

PreparedReplacement Prepare(const std::shared_ptr<const FileLocation>& target,
                            const std::string& path, std::string_view find,
                            std::string_view replacement, const ReplaceOptions& options) {
  EnsureValidTexts(find, replacement, *options.code_page);
  PreparedReplacement prepared;
  prepared.source = std::make_unique<FileSource>(target, path);
  FileSource& source = *prepared.source;
  using LockKind = FileSource::LockKind;
  if (!source.Lock(options.dry_run ? LockKind::kShared : LockKind::kExclusive, options.cancelled,
                   options.waiting, options.waiting_after(), options.longest_lock_wait)) {
    prepared.outcome.cancelled = true;
    return prepared;
  }
  ReplaceMemory own_memory;
  ReplaceMemory& memory = options.memory != nullptr ? *options.memory : own_memory;
  std::optional<RewriteOnFirstWrite> rewrite;
  // A dry run compares the new content as the rewrite would, to tell what the
  // rewrite would do.
  DroppingSink dropped;
  if (!options.dry_run) {
    rewrite.emplace(target, source, path, StagingNameFor(source.status().size, options),
                    options.leftover_sweep, options.room_may_come, options.backup_suffix);
  }
  ChangeDetector detector(source, rewrite ? static_cast<ByteSink&>(*rewrite) : dropped,
                          memory.original);

  const uint64_t total = source.status().size;
  const bool finished = RewriteText(
      source, &detector, total, find, replacement, options, memory,
      [&] {
        if (options.progress) options.progress(source.bytes_read(), total);
      },
      prepared.outcome);
  if (!finished) {
    prepared.outcome.cancelled = true;
    return prepared;
  }
  detector.Finish();
  if (detector.Unchanged()) {
    prepared.outcome.unchanged = true;
  } else if (rewrite) {
    rewrite->Begin();
    prepared.rewrite = rewrite->Take();
  }
  source.FinishReading();
  if (prepared.rewrite) prepared.rewrite->Stage();
  return prepared;
}

}  // namespace

PreparedReplacement PrepareReplaceInFile(const std::string& path, std::string_view find,
                                         std::string_view replacement,
                                         const ReplaceOptions& options) {
  return WithOutOfMemoryFailure([&] {
    // Refused before anything is looked up, as before anything is read.
    EnsureValidTexts(find, replacement, *options.code_page);
    std::shared_ptr<const FileLocation> target;
    if (int error = ResolveName(path, target)) throw OpenFailure(path, error);
    return Prepare(target, path, find, replacement, options);
  });
}

PreparedReplacement PrepareReplaceInFile(const std::shared_ptr<const FileLocation>& target,
                                         const std::string& shown_path, std::string_view find,
                                         std::string_view replacement,
                                         const ReplaceOptions& options) {
  return WithOutOfMemoryFailure(
      [&] { return Prepare(target, shown_path, find, replacement, options); });
}

void PutReplacementInPlace(PreparedReplacement& prepared, const ReplaceOptions& options,
                           FileRewrite::FolderFlush folder_flush) {
  if (!prepared.rewrite) return;
  // The wait for the disk may be long: a cancel may still come during it.
  prepared.rewrite->Flush();
  // The last moment at which a cancel leaves the file untouched.
  if (options.cancelled && options.cancelled()) {
    prepared.outcome.cancelled = true;
    prepared.rewrite.reset();
    return;
  }
  if (options.committing) options.committing();
  prepared.rewrite->Commit(folder_flush);
}

ReplaceOutcome FinishReplaceInFile(PreparedReplacement& prepared, const ReplaceOptions& options) {
  PutReplacementInPlace(prepared, options, FileRewrite::FolderFlush::kNow);
  prepared.rewrite.reset();
  prepared.source.reset();  // lets the lock go
  return prepared.outcome;
}

ReplaceOutcome ReplaceInStream(ByteSource& source, ByteSink& sink, std::string_view find,
                               std::string_view replacement, const ReplaceOptions& options) {
  return WithOutOfMemoryFailure([&] {
    EnsureValidTexts(find, replacement, *options.code_page);
    ReplaceMemory own_memory;
    ReplaceMemory& memory = options.memory != nullptr ? *options.memory : own_memory;
    ReplaceOutcome outcome;
    // The stream's length is unknown: full-sized blocks.
    outcome.cancelled = !RewriteText(
        source, options.dry_run ? nullptr : &sink, std::numeric_limits<uint32_t>::max(), find,
        replacement, options, memory, [] {}, outcome);
    return outcome;
  });
}

ReplaceOutcome ReplaceInFile(const std::string& path, std::string_view find,
                             std::string_view replacement, const ReplaceOptions& options) {
  PreparedReplacement prepared = PrepareReplaceInFile(path, find, replacement, options);
  return FinishReplaceInFile(prepared, options);
}

}  // namespace remplacer
