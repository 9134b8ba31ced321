#include "cli/parallel_rewrite.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "cli/file_diff.h"
#include "cli/interruption.h"
#include "cli/open_file_budget.h"
#include "cli/platform.h"
#include "cli/replace_settings.h"
#include "replace/base/invariant.h"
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
// headers and a folder of tiny files faster than 16 or 30; on xfs 8 did a
// tenth better than 4, which spent a tenth less of the system's time).
constexpr unsigned kWorkersPerCoreStaging = 2;
constexpr unsigned kMostWorkersStaging = 8;
// Staged files not yet told done: waiting for the finisher, being renamed, or
// waiting for their renames to go to disk. Fewer where the program may hold
// fewer files open. A batch takes what is waiting; each flush of a journaled
// file system costs about the same for a few files as for many.
constexpr unsigned kMostStaged = 1024;
// How long the files in flight may wait for a next batch to go through their
// next turn with: the time workers take to stage a few files, short next to a
// person's patience.
constexpr std::chrono::milliseconds kMostTurnWait{20};

}  // namespace

ParallelRewrite::ParallelRewrite(const Options& options)
    : options_(options),
      cores_(UsableCores()),
      together_(!options.dry_run && ReplacementsFinishTogether()),
      max_workers_(together_ || options.dry_run
                       ? std::min(UsableCores() * kWorkersPerCoreStaging, kMostWorkersStaging)
                       : UsableCores() * kWorkersPerCoreFlushingAlone),
      // Where the finisher flushes, a worker mostly waits for the file
      // system's locks and the disk, not a core: each may hold memory (held
      // to 2 cores, xfs rewrote the tiny files and the tree a tenth to a
      // fifth faster so). Many more where each waits for its own flush.
      memory_(together_ ? std::max(cores_, max_workers_) : cores_, counters_.files_waiting) {
  const FilesAtOnce budget = BudgetOpenFiles(max_workers_, together_ ? kMostStaged : 0);
  max_workers_ = budget.workers;
  most_open_ = budget.open;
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
  MutexLock lock(mutex_);
  lock.Wait(room_made_, [this]() REQUIRES(mutex_) { return slots_.size() < kWindow; });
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
    if (together_ && !finisher_.joinable()) finisher_ = std::thread([this] { RunFinisher(); });
  }
  const bool wake = WakeOneWorker();
  lock.Unlock();
  if (wake) work_added_.notify_one();
}

bool ParallelRewrite::WakeOneWorker() {
  if (idle_workers_ == 0 || worker_waking_) return false;
  worker_waking_ = true;
  return true;
}

void ParallelRewrite::Close() {
  MutexLock lock(mutex_);
  closed_ = true;
  work_added_.notify_all();
  result_done_.notify_all();
  staged_added_.notify_all();
}

void ParallelRewrite::LetOpenFilesGo() {
  MutexLock lock(mutex_);
  ++walk_waiting_;  // and meanwhile nothing is begun
  lock.Wait(let_go_, [this]() REQUIRES(mutex_) { return open_ == 0; });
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
  REMPLACER_CHECK(index >= first_index_ && index - first_index_ < slots_.size());
  Slot& slot = slots_[index - first_index_];
  slot.result = std::move(result);
  slot.done = true;
  if (index == first_index_) result_done_.notify_one();
}

bool ParallelRewrite::Next(FileResult& result, std::chrono::milliseconds wait, bool& finished) {
  MutexLock lock(mutex_);
  lock.WaitFor(result_done_, wait, [this]() REQUIRES(mutex_) {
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
  MutexLock lock(mutex_);
  while (std::optional<Attempt> attempt = NextAttempt(lock)) {
    // Files left for a worker asleep: this one wakes it, as Add would have.
    const bool wake =
        (next_to_claim_ < first_index_ + slots_.size() || RetryMayBegin()) && WakeOneWorker();
    ++preparing_;
    lock.Unlock();
    if (wake) work_added_.notify_one();
    std::optional<FileResult> result = Rewrite(*attempt);
    lock.Lock();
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

std::optional<ParallelRewrite::Attempt> ParallelRewrite::NextAttempt(MutexLock& lock) {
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
    lock.Wait(work_added_);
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
  MutexLock lock(mutex_);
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
  MutexLock lock(mutex_);
  staged_.push_back(std::move(staged));
  staged_added_.notify_one();
}

void ParallelRewrite::RunFinisher() {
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
      MutexLock lock(mutex_);
      // The files in flight go on with the next batch's turn, unless no batch
      // is coming: every file prepared, or no worker preparing one.
      const auto ready = [this, &in_flight]() REQUIRES(mutex_) {
        return !staged_.empty() || AllPrepared() || (!in_flight.empty() && preparing_ == 0);
      };
      if (in_flight.empty()) {
        lock.Wait(staged_added_, ready);
      } else {
        lock.WaitFor(staged_added_, kMostTurnWait, ready);
      }
      // Where the file system's flush holds up its other work, the batch
      // gathers for a time in proportion to what the last flush cost, as long
      // as workers are still preparing files to join it.
      lock.WaitUntil(staged_added_, finisher.GatherUntil(),
                     [this]() REQUIRES(mutex_) { return AllPrepared() || preparing_ == 0; });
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
      MutexLock lock(mutex_);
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
    // The finisher tells each file done once, and only files it was given.
    REMPLACER_CHECK(found != in_flight.end());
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
  MutexLock lock(mutex_);
  for (const auto& staged : finished) {
    SetDone(staged->attempt.index, std::move(staged->result));
    EndAttempt(staged->attempt);
  }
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
  ReplaceOptions settings = ReplaceSettings(options_);
  settings.cancelled = [] { return StopSignal() != 0; };
  bool waited = false;
  settings.waiting = [this, &waited] {
    waited = true;
    ++counters_.files_waiting;
    memory_.Widened();
  };
  // Nothing waits behind a run's only file: it keeps its staging file nameless.
  settings.among_many_files = together_ && counters_.files_listed > 1;
  // Its last try, alone, does what a run of that file alone would.
  settings.room_may_come = attempt.tries < kLastTry;
  settings.leftover_sweep = &leftover_sweep_;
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
    LentMemory memory(memory_);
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
