#include "cli/parallel_rewrite.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "cli/file_diff.h"
#include "cli/interruption.h"
#include "cli/platform.h"
#include "replace/batch/usable_cores.h"
#include "replace/file/name_resolution.h"
#include "replace/messages/failure.h"
#include "replace/messages/shown_name.h"

namespace remplacer::cli {
namespace {

// Files listed ahead of the one being reported. Enough to keep every worker
// busy while a long file holds up the report.
constexpr size_t kWindow = 4096;
// Tries made before a file short of room, inodes or open files is tried the
// last time, alone: the first again once the files then in flight are done,
// beside others tried again.
constexpr unsigned kLastTry = 2;
// Workers per core when each flushes its own files: most of a worker's time on
// small files is spent waiting for the disk to take a flush.
constexpr unsigned kWorkersPerCoreFlushingAlone = 32;
// Workers per core when the finisher flushes, or nothing is written: a worker
// waits only for reads and for the file system's own locks while it makes
// files. And at most a few in all: the file system does much of its work on a
// folder one call at a time, under the folder's lock, and beyond a few workers
// more only wait for one another (on 15 cores, 4 to 8 rewrote a tree of
// headers and a folder of tiny files faster than 16 or 30).
constexpr unsigned kWorkersPerCoreStaging = 2;
constexpr unsigned kMostWorkersStaging = 8;
// Staged files not yet told done: waiting for the finisher, being renamed, or
// waiting for their renames to go to disk. Fewer where the program may hold
// fewer files open. A batch takes what is waiting; each flush of a journaled
// file system costs about the same for a few files as for many.
constexpr unsigned kMostStaged = 1024;
// Files a file being prepared or staged holds open: the file, its folder
// twice, the file for writing, the staging file, and one to spare (a second
// staging file, briefly, for a copy in place). And the walk's: the folder
// named, a few below it, and a copy of the one being listed.
constexpr unsigned kOpenFilesPerFile = 6;
constexpr unsigned kOpenFilesForWalk = 4;
// How long the files in flight may wait for a next batch to go through their
// next turn with: the time workers take to stage a few files, short next to a
// person's patience.
constexpr std::chrono::milliseconds kMostTurnWait{20};

// Fills `result` with `failure`, or passes the file over where a walk meets
// what it is not meant to rewrite.
void TellFailure(const std::exception& failure, const ListedFile& file, bool recursive,
                 FileResult& result) {
  result.status = FileResult::Status::kSkipped;
  // A walk passes over what is not text, and takes only files, as find -type f
  // does; a file named stays a failure, the user having asked for it.
  if (const auto* not_text = dynamic_cast<const NotTextFailure*>(&failure);
      file.walked && not_text != nullptr) {
    result.skipped_because = not_text->reason() + ", ce n'est pas un fichier texte";
    return;
  }
  if (file.walked && dynamic_cast<const SpecialFileFailure*>(&failure) != nullptr) {
    result.skipped_because = "ce n'est pas un fichier ordinaire (tube, socket ou périphérique)";
    return;
  }
  result.status = FileResult::Status::kFailed;
  result.failure = failure.what();
  // Among many files, a text that does not say which one is no help.
  if (const auto* known = dynamic_cast<const Failure*>(&failure);
      known == nullptr || !known->names_the_file()) {
    result.failure = QuotedName(file.path) + " : " + result.failure;
  }
  // The library's text, shown by the window too, says what the folder is; the
  // command line can say what to do with it.
  if (!recursive && dynamic_cast<const FolderGivenFailure*>(&failure) != nullptr) {
    result.failure += " (l'option -r le parcourt)";
  }
}

}  // namespace

// One core's share of the work, held while a file is read and rewritten: memory
// that goes from one file to the next.
class ParallelRewrite::LentMemory {
 public:
  explicit LentMemory(ParallelRewrite& owner) : owner_(owner) {
    std::unique_lock<std::mutex> lock(owner_.mutex_);
    // One more for each file waiting for another program's lock: a file that
    // waits holds its memory, and would keep the others from going on.
    owner_.memory_returned_.wait(lock, [this] {
      return !owner_.free_memory_.empty() ||
             owner_.memory_made_ < owner_.cores_ + owner_.counters_.files_waiting;
    });
    if (owner_.free_memory_.empty()) {
      ++owner_.memory_made_;
      memory_ = std::make_unique<ReplaceMemory>();
    } else {
      memory_ = std::move(owner_.free_memory_.back());
      owner_.free_memory_.pop_back();
    }
  }
  ~LentMemory() { GiveBack(); }
  LentMemory(const LentMemory&) = delete;
  LentMemory& operator=(const LentMemory&) = delete;

  ReplaceMemory* get() const { return memory_.get(); }
  void GiveBack() {
    if (!memory_) return;
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    owner_.free_memory_.push_back(std::move(memory_));
    owner_.memory_returned_.notify_one();
  }

 private:
  ParallelRewrite& owner_;
  std::unique_ptr<ReplaceMemory> memory_;
};

ParallelRewrite::ParallelRewrite(const Options& options)
    : options_(options),
      cores_(UsableCores()),
      together_(!options.dry_run && ReplacementsFinishTogether()),
      max_workers_(together_ || options.dry_run
                       ? std::min(UsableCores() * kWorkersPerCoreStaging, kMostWorkersStaging)
                       : UsableCores() * kWorkersPerCoreFlushingAlone) {
  const unsigned wanted = max_workers_ + (together_ ? kMostStaged : 0);
  const unsigned free_files = ReserveOpenFiles(wanted * kOpenFilesPerFile + kOpenFilesForWalk);
  // Where the system allows fewer, the workers take at most half of the files
  // begun at once, and those waiting for the finisher the rest. One is always
  // begun, as a run of that file alone would.
  const unsigned files =
      std::max(1u, (free_files - std::min(free_files, kOpenFilesForWalk)) / kOpenFilesPerFile);
  max_workers_ = std::clamp(files / (together_ ? 2 : 1), 1u, max_workers_);
  most_open_ = std::clamp(files, max_workers_, wanted);
}

ParallelRewrite::~ParallelRewrite() {
  Close();
  for (std::thread& worker : workers_) worker.join();
  if (finisher_.joinable()) finisher_.join();
}

void ParallelRewrite::Add(ListedFile file) {
  // Looked at in the order of the list, so that a file's first name is the one rewritten.
  if (file.failure.empty() && file.skipped_because.empty()) {
    if (std::optional<std::string> earlier = files_seen_.EarlierName(file)) {
      file.skipped_because = "c'est le même fichier que " + QuotedName(*earlier) + ", déjà traité";
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  room_made_.wait(lock, [this] { return slots_.size() < kWindow; });
  Slot& slot = slots_.emplace_back();
  slot.file = std::move(file);
  ++counters_.files_listed;
  if (!slot.file.failure.empty() || !slot.file.skipped_because.empty()) {
    slot.done = true;
    slot.result.path = slot.file.path;
    slot.result.failure = slot.file.failure;
    if (!slot.file.skipped_because.empty()) {
      slot.result.status = FileResult::Status::kSkipped;
      slot.result.skipped_because = slot.file.skipped_because;
    }
    ++counters_.files_done;
    if (slots_.size() == 1) result_done_.notify_one();
    return;
  }
  // One worker per file until there are enough: a single file needs one.
  if (workers_.size() < max_workers_ && workers_.size() < counters_.files_listed) {
    workers_.emplace_back([this] { Work(); });
    if (together_ && !finisher_.joinable()) finisher_ = std::thread([this] { Finish(); });
  }
  const bool wake = WakeOneWorker();
  lock.unlock();
  if (wake) work_added_.notify_one();
}

bool ParallelRewrite::WakeOneWorker() {
  if (idle_workers_ == 0 || worker_waking_) return false;
  worker_waking_ = true;
  return true;
}

void ParallelRewrite::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  work_added_.notify_all();
  result_done_.notify_all();
  staged_added_.notify_all();
}

void ParallelRewrite::LetOpenFilesGo() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++walk_waiting_;  // and meanwhile nothing is begun
  let_go_.wait(lock, [this] { return open_ == 0; });
  --walk_waiting_;
  work_added_.notify_all();
}

bool ParallelRewrite::AllPrepared() const {
  return closed_ && next_to_claim_ >= first_index_ + slots_.size() && preparing_ == 0 &&
         retries_.empty();
}

void ParallelRewrite::SetDone(uint64_t index, FileResult result) {
  ++counters_.files_done;
  // The slot is still there: only done slots are taken away.
  Slot& slot = slots_[index - first_index_];
  slot.result = std::move(result);
  slot.done = true;
  if (index == first_index_) result_done_.notify_one();
}

bool ParallelRewrite::Next(FileResult& result, std::chrono::milliseconds wait, bool& finished) {
  std::unique_lock<std::mutex> lock(mutex_);
  result_done_.wait_for(lock, wait, [this] {
    return (!slots_.empty() && slots_.front().done) || (closed_ && slots_.empty());
  });
  finished = closed_ && slots_.empty();
  if (slots_.empty() || !slots_.front().done) return false;
  result = std::move(slots_.front().result);
  slots_.pop_front();
  ++first_index_;
  // A slot done when listed (a failure, a skip) may be reported before any
  // worker came to it: none is left to claim.
  next_to_claim_ = std::max(next_to_claim_, first_index_);
  room_made_.notify_one();
  return true;
}

void ParallelRewrite::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (std::optional<Attempt> attempt = NextAttempt(lock)) {
    // Files left for a worker asleep: this one wakes it, as Add would have.
    const bool wake =
        (next_to_claim_ < first_index_ + slots_.size() || RetryMayBegin()) && WakeOneWorker();
    ++preparing_;
    lock.unlock();
    if (wake) work_added_.notify_one();
    std::optional<FileResult> result = Rewrite(*attempt);
    lock.lock();
    --preparing_;
    if (result) {
      SetDone(attempt->index, std::move(*result));
      EndAttempt(*attempt);
    }
    // The finisher's last turn, or one that need not wait for another batch.
    if (preparing_ == 0) staged_added_.notify_all();
  }
  staged_added_.notify_all();
}

std::optional<ParallelRewrite::Attempt> ParallelRewrite::NextAttempt(
    std::unique_lock<std::mutex>& lock) {
  for (;;) {
    std::optional<Attempt> attempt;
    if (RetryMayBegin()) {
      attempt = std::move(retries_.front());
      retries_.pop_front();
      ++retrying_;
      alone_ = attempt->tries >= kLastTry;
    } else {
      // Entries the listing already concluded (a failure, a skip) need no worker.
      next_to_claim_ = std::max(next_to_claim_, first_index_);
      const uint64_t end = first_index_ + slots_.size();
      while (next_to_claim_ < end && slots_[next_to_claim_ - first_index_].done) ++next_to_claim_;
      const bool paused = !retries_.empty() || retrying_ > 0 || walk_waiting_ > 0;
      if (!paused && open_ < most_open_ && next_to_claim_ < end) {
        const uint64_t index = next_to_claim_++;
        attempt = Attempt{index, slots_[index - first_index_].file};
      } else if (closed_ && next_to_claim_ >= end && retries_.empty() && open_ == 0) {
        return std::nullopt;
      }
    }
    if (attempt) {
      attempt->open_at_start = ++open_;
      attempt->begun_at_start = ++begun_;
      return attempt;
    }
    ++idle_workers_;
    work_added_.wait(lock);
    --idle_workers_;
    worker_waking_ = false;
  }
}

bool ParallelRewrite::RetryMayBegin() const {
  if (retries_.empty() || alone_ || walk_waiting_ > 0 || open_ >= most_open_) return false;
  // A first try again waits for the files in flight when it failed, but may go
  // beside others tried again; a second waits for all, and goes alone.
  return retries_.front().tries >= kLastTry ? open_ == 0 : open_ == retrying_;
}

void ParallelRewrite::EndAttempt(const Attempt& attempt) {
  --open_;
  if (attempt.tries > 0) --retrying_;
  if (attempt.tries >= kLastTry) alone_ = false;
  // Workers wait for a file to be let go only at the limit, to try one again,
  // behind the walk, or to end.
  if (open_ == 0 || open_ + 1 == most_open_ || !retries_.empty() || walk_waiting_ > 0) {
    work_added_.notify_all();
  }
  if (open_ == 0 && walk_waiting_ > 0) let_go_.notify_all();
}

bool ParallelRewrite::TriesAgain(const Attempt& attempt, const std::exception& failure) {
  const Shortage shortage = ShortageBehind(failure);
  if (shortage == Shortage::kNone || StopSignal() != 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Alone from its beginning to its failure: a run of that file alone would
  // have failed the same way. But for open files that the walk, or a thread's
  // first temporary name, held for a moment: those are tried to the last.
  const bool alone = attempt.open_at_start == 1 && begun_ == attempt.begun_at_start;
  // Refused room beside it while waiting for others' room, it has none to
  // wait for: its last try goes in place where a run of it alone would.
  const bool awaited_room = dynamic_cast<const RoomAwaitedFailure*>(&failure) != nullptr;
  if (alone && !awaited_room && (shortage == Shortage::kRoom || attempt.tries >= kLastTry)) {
    return false;
  }
  counters_.bytes_total -= attempt.bytes_total;
  counters_.bytes_done -= attempt.bytes_done;
  const unsigned tries = alone && awaited_room ? kLastTry : attempt.tries + 1;
  Attempt again{attempt.index, attempt.file, tries};
  retries_.push_back(std::move(again));
  EndAttempt(attempt);
  return true;
}

void ParallelRewrite::HandOn(std::unique_ptr<Staged> staged) {
  std::lock_guard<std::mutex> lock(mutex_);
  staged_.push_back(std::move(staged));
  staged_added_.notify_one();
}

void ParallelRewrite::Finish() {
  ReplaceOptions settings;
  settings.cancelled = [] { return StopSignal() != 0; };
  BatchFinisher finisher(settings);
  // Handed to the finisher and not yet told done, by their replacements.
  std::unordered_map<const PreparedReplacement*, std::unique_ptr<Staged>> in_flight;
  std::vector<std::unique_ptr<Staged>> batch;
  std::vector<PreparedReplacement*> prepared;
  std::vector<FinishedReplacement> done;
  for (;;) {
    bool last = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The files in flight go on with the next batch's turn, unless no batch
      // is coming: every file prepared, or no worker preparing one.
      const auto ready = [this, &in_flight] {
        return !staged_.empty() || AllPrepared() || (!in_flight.empty() && preparing_ == 0);
      };
      if (in_flight.empty()) {
        staged_added_.wait(lock, ready);
      } else {
        staged_added_.wait_for(lock, kMostTurnWait, ready);
      }
      // Where the file system's flush holds up its other work, the batch
      // gathers for a time in proportion to what the last flush cost, as long
      // as workers are still preparing files to join it.
      staged_added_.wait_until(lock, finisher.GatherUntil(),
                               [this] { return AllPrepared() || preparing_ == 0; });
      // Everything staged since the last turn: the longer a turn's wait for the
      // disk, the more files the next one takes.
      batch = std::move(staged_);
      staged_.clear();
      last = batch.empty() && AllPrepared();
    }
    prepared.clear();
    for (std::unique_ptr<Staged>& staged : batch) {
      prepared.push_back(&staged->prepared);
      in_flight.emplace(&staged->prepared, std::move(staged));
    }
    if (last) {
      finisher.Finish(done);
    } else {
      finisher.Add(prepared, done);
    }
    Report(in_flight, done);
    if (last) {
      // Unless the last files went back to be tried again.
      std::lock_guard<std::mutex> lock(mutex_);
      if (AllPrepared()) return;
    }
  }
}

void ParallelRewrite::Report(
    std::unordered_map<const PreparedReplacement*, std::unique_ptr<Staged>>& in_flight,
    const std::vector<FinishedReplacement>& done) {
  std::vector<std::unique_ptr<Staged>> finished;
  for (const FinishedReplacement& each : done) {
    const auto found = in_flight.find(each.prepared);
    std::unique_ptr<Staged> staged = std::move(found->second);
    in_flight.erase(found);
    if (each.failure) {
      try {
        std::rethrow_exception(each.failure);
      } catch (const std::exception& failure) {
        if (TriesAgain(staged->attempt, failure)) continue;
        TellFailure(failure, staged->attempt.file, options_.recursive, staged->result);
      }
    } else {
      Conclude(each.outcome, staged->result);
    }
    finished.push_back(std::move(staged));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& staged : finished) {
    SetDone(staged->attempt.index, std::move(staged->result));
    EndAttempt(staged->attempt);
  }
}

void ParallelRewrite::Conclude(const ReplaceOutcome& outcome, FileResult& result) const {
  // A file abandoned by a stop keeps none of the replacements found in it.
  if (!outcome.cancelled) result.replacements = outcome.replacements;
  result.status = outcome.cancelled   ? FileResult::Status::kStopped
                  : outcome.unchanged ? FileResult::Status::kUnchanged
                                      : FileResult::Status::kRewritten;
  result.breaks_made_crlf =
      result.status == FileResult::Status::kRewritten && outcome.breaks_made_crlf;
  result.in_progress_at_stop = StopSignal() != 0;
}

std::optional<FileResult> ParallelRewrite::Rewrite(Attempt& attempt) {
  const ListedFile& file = attempt.file;
  const std::string& path = file.path;
  FileResult result;
  result.path = path;
  if (StopSignal() != 0) {
    result.status = FileResult::Status::kStopped;
    return result;
  }
  ReplaceOptions settings;
  settings.cancelled = [] { return StopSignal() != 0; };
  bool waited = false;
  settings.waiting = [this, &waited] {
    waited = true;
    std::lock_guard<std::mutex> lock(mutex_);
    ++counters_.files_waiting;
    memory_returned_.notify_one();
  };
  settings.longest_lock_wait = options_.lock_wait;
  settings.code_page = options_.code_page;
  settings.dry_run = options_.dry_run;
  settings.backup_suffix = options_.backup_suffix;
  settings.keep_line_breaks = options_.keep_line_breaks;
  // Nothing waits behind a run's only file: it keeps its staging file nameless.
  settings.among_many_files = together_ && counters_.files_listed > 1;
  // Its last try, alone, does what a run of that file alone would.
  settings.room_may_come = attempt.tries < kLastTry;
  settings.leftover_sweep = &leftover_sweep_;
  settings.match_rule = options_.whole_words ? MatchRule::kWholeWord : MatchRule::kAnywhere;
  bool begun = false;
  settings.progress = [this, &begun, &attempt](uint64_t done, uint64_t total) {
    if (!begun) {
      counters_.bytes_total += total;
      attempt.bytes_total = total;
    }
    begun = true;
    counters_.bytes_done += done - attempt.bytes_done;
    attempt.bytes_done = done;
  };
  try {
    if (file.unresolved) std::rethrow_exception(file.unresolved);
    // Where the listing found it, its path looked up no more: whatever is put
    // in its folders' place meanwhile leads nowhere else.
    std::shared_ptr<const FileLocation> location = file.location;
    if (!location) {
      if (int error = ResolveName(path, location)) throw OpenFailure(path, error);
    }
    LentMemory memory(*this);
    settings.memory = memory.get();
    PreparedReplacement prepared =
        PrepareReplaceInFile(location, path, options_.find, options_.replacement, settings);
    if (waited) --counters_.files_waiting;
    waited = false;
    // The new content is written: the memory can go to the next file while
    // this one waits for the disk.
    memory.GiveBack();
    if (together_ && prepared.rewrite) {
      HandOn(std::make_unique<Staged>(Staged{attempt, std::move(prepared), std::move(result)}));
      return std::nullopt;
    }
    Conclude(FinishReplaceInFile(prepared, settings), result);
    if (options_.diff && result.status == FileResult::Status::kRewritten) {
      result.diff = DiffOfRewrite(*location, path, options_);
    }
  } catch (const std::exception& failure) {
    if (waited) --counters_.files_waiting;
    if (TriesAgain(attempt, failure)) return std::nullopt;
    TellFailure(failure, file, options_.recursive, result);
  }
  return result;
}

}  // namespace remplacer::cli
