#include "cli/parallel_rewrite.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "cli/file_diff.h"
#include "cli/interruption.h"
#include "cli/platform.h"
#include "replace/failure.h"
#include "replace/shown_name.h"

namespace remplacer::cli {
namespace {

// Files listed ahead of the one being reported. Enough to keep every worker
// busy while a long file holds up the report.
constexpr size_t kWindow = 4096;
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
// twice, the file for writing, the staging file, and one to spare; and some
// for the walk and the program itself.
constexpr unsigned kOpenFilesPerFile = 6;
constexpr unsigned kOpenFilesBesides = 64;
// How long the files in flight may wait for a next batch to go through their
// next turn with: the time workers take to stage a few files, short next to a
// person's patience.
constexpr std::chrono::milliseconds kMostTurnWait{20};

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// Fills `result` with `failure`, or passes the file over where a walk meets
// what it is not meant to rewrite.
void TellFailure(const std::exception& failure, const ListedFile& file, bool recursive,
                 FileResult& result) {
  result.status = FileResult::Status::kSkipped;
  if (const auto* not_text = dynamic_cast<const NotTextFailure*>(&failure);
      recursive && not_text != nullptr) {
    result.skipped_because = not_text->reason() + ", ce n'est pas un fichier texte";
    return;
  }
  // A walk takes only files, as find -type f does; one named stays a failure.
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
    owner_.memory_returned_.wait(lock, [this] {
      return !owner_.free_memory_.empty() || owner_.memory_made_ < owner_.cores_;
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
      cores_(Cores()),
      together_(!options.dry_run && ReplacementsFinishTogether()),
      max_workers_(together_ || options.dry_run
                       ? std::min(Cores() * kWorkersPerCoreStaging, kMostWorkersStaging)
                       : Cores() * kWorkersPerCoreFlushingAlone) {
  const unsigned most_staged = together_ ? kMostStaged : 0;
  const unsigned allowed =
      ReserveOpenFiles((max_workers_ + most_staged) * kOpenFilesPerFile + kOpenFilesBesides);
  // Where the system allows fewer, the workers take at most half of what is
  // left, and the files waiting for the finisher the rest.
  const unsigned files = allowed > kOpenFilesBesides ? (allowed - kOpenFilesBesides) : 0;
  max_workers_ = std::clamp(files / kOpenFilesPerFile / (together_ ? 2 : 1), 1u, max_workers_);
  most_staged_ =
      std::clamp((files - std::min(files, max_workers_ * kOpenFilesPerFile)) / kOpenFilesPerFile,
                 1u, std::max(most_staged, 1u));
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
      file.skipped_because = "c'est le même fichier que " + *earlier + ", déjà traité";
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

bool ParallelRewrite::AllPrepared() const {
  return closed_ && next_to_claim_ >= first_index_ + slots_.size() && preparing_ == 0;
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
  room_made_.notify_one();
  return true;
}

void ParallelRewrite::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (!closed_ && next_to_claim_ >= first_index_ + slots_.size()) {
      ++idle_workers_;
      work_added_.wait(lock);
      --idle_workers_;
      worker_waking_ = false;
    }
    if (next_to_claim_ >= first_index_ + slots_.size()) return;  // closed, all claimed
    const uint64_t index = next_to_claim_++;
    // Files left for a worker asleep: this one wakes it, as Add would have.
    const bool wake = next_to_claim_ < first_index_ + slots_.size() && WakeOneWorker();
    const bool listed_done = slots_[index - first_index_].done;  // a failure or a skip
    const ListedFile file = listed_done ? ListedFile{} : slots_[index - first_index_].file;
    if (!listed_done) ++preparing_;
    lock.unlock();
    if (wake) work_added_.notify_one();
    if (listed_done) {
      lock.lock();
      continue;
    }
    std::optional<FileResult> result = Rewrite(index, file);
    lock.lock();
    --preparing_;
    if (result) SetDone(index, std::move(*result));
    // The finisher's last turn, or one that need not wait for another batch.
    if (preparing_ == 0) staged_added_.notify_all();
  }
}

void ParallelRewrite::HandOn(std::unique_ptr<Staged> staged) {
  std::unique_lock<std::mutex> lock(mutex_);
  staged_done_.wait(lock, [this] { return staged_count_ < most_staged_; });
  ++staged_count_;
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
    if (last) return;
  }
}

void ParallelRewrite::Report(
    std::unordered_map<const PreparedReplacement*, std::unique_ptr<Staged>>& in_flight,
    const std::vector<FinishedReplacement>& done) {
  std::vector<std::unique_ptr<Staged>> finished;
  for (const FinishedReplacement& each : done) {
    const auto found = in_flight.find(each.prepared);
    Staged& staged = *found->second;
    if (each.failure) {
      try {
        std::rethrow_exception(each.failure);
      } catch (const std::exception& failure) {
        TellFailure(failure, staged.file, options_.recursive, staged.result);
      }
    } else {
      Conclude(each.outcome, staged.result);
    }
    finished.push_back(std::move(found->second));
    in_flight.erase(found);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& staged : finished) SetDone(staged->index, std::move(staged->result));
  staged_count_ -= finished.size();
  staged_done_.notify_all();
}

void ParallelRewrite::Conclude(const ReplaceOutcome& outcome, FileResult& result) const {
  // A file abandoned by a stop keeps none of the replacements found in it.
  if (!outcome.cancelled) result.replacements = outcome.replacements;
  result.status = outcome.cancelled   ? FileResult::Status::kStopped
                  : options_.dry_run  ? FileResult::Status::kCounted
                  : outcome.unchanged ? FileResult::Status::kUnchanged
                                      : FileResult::Status::kRewritten;
  result.in_progress_at_stop = StopSignal() != 0;
}

std::optional<FileResult> ParallelRewrite::Rewrite(uint64_t index, const ListedFile& file) {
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
    ++counters_.files_waiting;
  };
  settings.code_page = options_.code_page;
  settings.dry_run = options_.dry_run;
  settings.keep_line_breaks = options_.keep_line_breaks;
  // Nothing waits behind a run's only file: it keeps its staging file nameless.
  settings.among_many_files = together_ && counters_.files_listed > 1;
  settings.leftover_sweep = &leftover_sweep_;
  settings.match_rule = options_.whole_words ? MatchRule::kWholeWord : MatchRule::kAnywhere;
  // A path the walk found is rewritten through no link, whatever is put in
  // its folders' place meanwhile.
  settings.follow_links = !file.walked;
  bool begun = false;
  uint64_t reported = 0;
  settings.progress = [this, &begun, &reported](uint64_t done, uint64_t total) {
    if (!begun) counters_.bytes_total += total;
    begun = true;
    counters_.bytes_done += done - reported;
    reported = done;
  };
  try {
    LentMemory memory(*this);
    settings.memory = memory.get();
    PreparedReplacement prepared = PrepareReplaceInFile(
        file.walked ? file.linkless_path : path, options_.find, options_.replacement, settings);
    if (waited) --counters_.files_waiting;
    waited = false;
    // The new content is written: the memory can go to the next file while
    // this one waits for the disk.
    memory.GiveBack();
    if (together_ && prepared.rewrite) {
      HandOn(std::make_unique<Staged>(Staged{index, file, std::move(prepared), std::move(result)}));
      return std::nullopt;
    }
    Conclude(FinishReplaceInFile(prepared, settings), result);
    if (options_.diff && result.status == FileResult::Status::kCounted) {
      result.diff = DiffOfRewrite(path, options_);
    }
  } catch (const std::exception& failure) {
    if (waited) --counters_.files_waiting;
    TellFailure(failure, file, options_.recursive, result);
  }
  return result;
}

}  // namespace remplacer::cli
