#include "replace/replace_in_file.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include "replace/change_detector.h"
#include "replace/failure.h"
#include "replace/file_source.h"
#include "replace/helper_threads.h"
#include "replace/line_writer.h"
#include "replace/matcher.h"
#include "replace/name_resolution.h"
#include "replace/system_file.h"
#include "replace/text_reader.h"
#include "replace/text_validity.h"
#include "replace/usable_cores.h"

namespace remplacer {
namespace {

// Counts the bytes on their way to the sink.
class CountingSink final : public ByteSink {
 public:
  explicit CountingSink(ByteSink& sink) : sink_(sink) {}
  void Write(const char* data, size_t size) override {
    sink_.Write(data, size);
    count_ += size;
  }
  uint64_t count() const { return count_; }

 private:
  ByteSink& sink_;
  uint64_t count_ = 0;
};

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
  CountingSink counter(detector);

  const uint64_t total = source.status().size;
  const bool finished = RewriteText(
      source, &counter, total, find, replacement, options, memory,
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
  prepared.new_size = counter.count();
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

namespace {

// FinishReplaceInFile but for letting the lock go.
void PutInPlace(PreparedReplacement& prepared, const ReplaceOptions& options,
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

}  // namespace

ReplaceOutcome FinishReplaceInFile(PreparedReplacement& prepared, const ReplaceOptions& options) {
  PutInPlace(prepared, options, FileRewrite::FolderFlush::kNow);
  prepared.rewrite.reset();
  prepared.source.reset();  // lets the lock go
  return prepared.outcome;
}

bool ReplacementsFinishTogether() { return FileSystemsFlushAtOnce(); }

namespace {

// Threads besides the caller's for the renames and the hand-overs of a turn.
// In one folder the renames take the folder's lock one at a time, but letting
// files go mostly waits for the disk (to free the old contents, which a disk
// mounted with `discard` is told of at once): a few threads, more where there
// are cores to spare. On 15 cores, 7 did better than 3 where the disk is told
// of freed blocks at once, and as well on a journaled disk; held to 2 of those
// cores, 1 did as well as 3 on the journaled disk, and better than none.
unsigned PlacingHelpers() { return std::clamp(UsableCores() / 2, 1u, 7u); }

}  // namespace

// One more thread for the flush, which mostly waits for the disk.
BatchFinisher::BatchFinisher(const ReplaceOptions& options)
    : options_(options), helpers_(std::make_unique<HelperThreads>(1 + PlacingHelpers())) {}

BatchFinisher::~BatchFinisher() = default;

void BatchFinisher::Add(std::vector<PreparedReplacement*> batch,
                        std::vector<FinishedReplacement>& done) {
  done.clear();
  Turn(std::move(batch), done);
}

void BatchFinisher::Finish(std::vector<FinishedReplacement>& done) {
  done.clear();
  while (!flushed_.empty() || !placed_.empty() || !durable_.empty()) Turn({}, done);
}

void BatchFinisher::Turn(std::vector<PreparedReplacement*> batch,
                         std::vector<FinishedReplacement>& done) {
  // What the disk is owed: this batch's new contents, and the last turn's
  // renames, all made before the flush begins. A file unchanged, cancelled or
  // failed has no rewrite left.
  std::vector<FileRewrite*> owing;
  for (const FinishedReplacement& each : placed_) {
    if (each.prepared->rewrite) owing.push_back(each.prepared->rewrite.get());
  }
  for (PreparedReplacement* each : batch) {
    if (each->rewrite) owing.push_back(each->rewrite.get());
  }
  // The flush, the renames and the hand-overs each touch files of their own,
  // and the last two go on while the disk takes the first.
  const auto began = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration spacing{};
  if (!owing.empty()) {
    helpers_->Start([&owing, &spacing] { spacing = FileRewrite::FlushTogether(owing); });
  }
  std::vector<FinishedReplacement> placing(flushed_.size());
  helpers_->ForEach(flushed_.size(), [&](size_t i) {
    placing[i].prepared = flushed_[i];
    try {
      WithOutOfMemoryFailure(
          [&] { PutInPlace(*flushed_[i], options_, FileRewrite::FolderFlush::kWithTheBatch); });
    } catch (...) {
      placing[i].failure = std::current_exception();
      flushed_[i]->rewrite.reset();  // the file keeps its old content, or the copy is named
    }
  });
  // Renamed two turns ago, their renames taken to disk by the last flush: the
  // locks go (and with the last name of each old content, the content: work
  // for the file system).
  helpers_->ForEach(durable_.size(), [this](size_t i) {
    FinishedReplacement& each = durable_[i];
    each.prepared->rewrite.reset();
    each.prepared->source.reset();
    each.outcome = each.prepared->outcome;
  });
  helpers_->Wait();
  gather_until_ = began + spacing;
  done.insert(done.end(), durable_.begin(), durable_.end());
  durable_ = std::move(placed_);
  placed_ = std::move(placing);
  flushed_ = std::move(batch);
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
