#pragma once
// Rewriting many files at once, on several threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cli/file_listing.h"
#include "cli/file_result.h"
#include "cli/files_seen.h"
#include "cli/memory_pool.h"
#include "cli/options.h"
#include "replace/base/thread_safety.h"
#include "replace/batch_finisher.h"
#include "replace/file/leftover_sweep.h"
#include "replace/replace_in_file.h"

namespace remplacer::cli {

// How far the whole run has gone, for the progress line.
struct RunCounters {
  std::atomic<uint64_t> files_listed{0};
  std::atomic<uint64_t> files_done{0};
  std::atomic<uint64_t> bytes_total{0};  // of the files begun
  std::atomic<uint64_t> bytes_done{0};
  std::atomic<uint64_t> files_waiting{0};  // for another rewrite of them to end
};

// Rewrites files on worker threads and gives their results back in the order
// the files were added. As many files as there are cores are read and rewritten
// at a time, each with memory lent to one file after another. Added files wait
// in a window of bounded length, which keeps memory bounded whatever the number
// of files.
//
// Putting new contents on disk is waiting, not work, and is done one of two
// ways, chosen once (ReplacementsFinishTogether says which the system allows):
//  - together: workers stage each new content and hand it on; one finisher
//    puts everything handed on since its last turn on disk with one flush of
//    the file system, which also takes the last turn's renames there, and
//    meanwhile renames the files whose contents the last turn flushed
//    (BatchFinisher). On a journaled file system each flush is a commit of the
//    journal, so a batch pays for one where a flush per file would pay for
//    two.
//  - file by file (Windows): each worker flushes and puts in place its own
//    file, and there are many more workers than cores, so that their waits on
//    the disk overlap.
//
// Each file begun holds a few files open until it is done, and room on the
// disk for its old and new contents: the files begun at once are as many as
// the limit on open files leaves room for. A file that fails for want of room,
// inodes or open files (ShortageBehind) goes back to be tried again once the
// files in flight have been let go, and no new file is begun meanwhile; if it
// fails so again, it is tried once more alone. A failure with nothing else in
// flight from the file's beginning is what a run of that file alone would
// give, and is its result (for open files, which the walk holds too, only on
// that last try).
//
// The threads it starts, what each owns and waits for, how each ends on a
// stop, and the finisher's turns: docs/architecture.md, "The threads of a run".
class ParallelRewrite {
 public:
  explicit ParallelRewrite(const Options& options);
  // Waits for the files added to be done.
  ~ParallelRewrite();
  ParallelRewrite(const ParallelRewrite&) = delete;
  ParallelRewrite& operator=(const ParallelRewrite&) = delete;

  // Blocks while the window is full. A file met earlier in the run under
  // another name is passed over, named as that one.
  void Add(ListedFile file) EXCLUDES(mutex_);
  // No more files will be added.
  void Close() EXCLUDES(mutex_);
  // Waits until every file begun has been let go, with its open files: for the
  // walk, when a folder could not be opened for want of them.
  void LetOpenFilesGo() EXCLUDES(mutex_);
  // The next result in order, if it comes within `wait`; `finished` once every
  // result has been taken.
  bool Next(FileResult& result, std::chrono::milliseconds wait, bool& finished) EXCLUDES(mutex_);

  const RunCounters& counters() const { return counters_; }
  // What crashed runs left beside the files, removed since the last call (whole paths).
  std::vector<std::string> TakeRemovedLeftovers() { return leftover_sweep_.TakeRemoved(); }

 private:
  struct Slot {
    ListedFile file;
    bool done = false;
    FileResult result;
  };

  // One try at rewriting a file.
  struct Attempt {
    uint64_t index;
    ListedFile file;
    unsigned tries = 0;  // made before this one
    // Files begun and not let go, this one among them, as it was begun; and
    // files begun in all by then.
    size_t open_at_start = 0;
    uint64_t begun_at_start = 0;
    // What it added to the progress line's counters.
    uint64_t bytes_total = 0, bytes_done = 0;
  };
  // A file whose new content is staged, waiting for the finisher.
  struct Staged {
    Attempt attempt;
    PreparedReplacement prepared;
    FileResult result;
  };

  void Work() EXCLUDES(mutex_);
  // The next try to make, waiting until one may begin; none when the run is over.
  std::optional<Attempt> NextAttempt(MutexLock& lock) REQUIRES(mutex_);
  // Whether the first file waiting to be tried again may begin.
  bool RetryMayBegin() const REQUIRES(mutex_);
  // A try ends, with a result or to be made again.
  void EndAttempt(const Attempt& attempt) REQUIRES(mutex_);
  // Whether the try that met `failure` is to be made again: then it is queued.
  bool TriesAgain(const Attempt& attempt, const std::exception& failure) EXCLUDES(mutex_);
  // The file's result, or none when it was handed to the finisher or queued to
  // be tried again.
  std::optional<FileResult> Rewrite(Attempt& attempt) EXCLUDES(mutex_);
  void HandOn(std::unique_ptr<Staged> staged) EXCLUDES(mutex_);
  // The finisher's thread: puts the staged files on disk, batch after batch
  // (docs/architecture.md shows its turns).
  void RunFinisher() EXCLUDES(mutex_);
  // Tells what became of the files the finisher is `done` with, taking them
  // out of `in_flight`, where each must be.
  void Report(std::unordered_map<const PreparedReplacement*, std::unique_ptr<Staged>>& in_flight,
              const std::vector<FinishedReplacement>& done) EXCLUDES(mutex_);
  // No file is left to prepare.
  bool AllPrepared() const REQUIRES(mutex_);
  // Whether to wake a worker waiting for files. One at a time: the one woken
  // wakes the next where files are left for it, so that neither the listing
  // nor any worker waits for every wake-up.
  bool WakeOneWorker() REQUIRES(mutex_);
  void SetDone(uint64_t index, FileResult result) REQUIRES(mutex_);

  const Options& options_;
  const unsigned cores_;
  const bool together_;   // new contents put on disk by batch, by the finisher
  unsigned max_workers_;  // within the open files the program may hold
  size_t most_open_ = 1;  // files begun and not let go, at most
  RunCounters counters_;
  LeftoverSweep leftover_sweep_;
  FilesSeen files_seen_;  // only Add, on the listing's thread, uses it
  MemoryPool memory_;
  // Started by Add, on the listing's thread, and joined by the destructor once
  // the listing is over: no two threads touch these at once.
  std::vector<std::thread> workers_;
  std::thread finisher_;  // started with the first worker, when together_
  // Everything below is shared by the listing, the workers, the finisher and
  // the thread that takes the results, under mutex_.
  Mutex mutex_;
  std::condition_variable work_added_, result_done_, room_made_;
  std::condition_variable staged_added_;
  std::condition_variable let_go_;  // the last file begun was let go
  std::deque<Slot> slots_ GUARDED_BY(mutex_);
  uint64_t first_index_ GUARDED_BY(mutex_) = 0;  // of slots_.front()
  uint64_t next_to_claim_ GUARDED_BY(mutex_) = 0;
  bool closed_ GUARDED_BY(mutex_) = false;
  unsigned preparing_ GUARDED_BY(mutex_) = 0;      // workers inside Rewrite
  unsigned idle_workers_ GUARDED_BY(mutex_) = 0;   // waiting for files
  bool worker_waking_ GUARDED_BY(mutex_) = false;  // one of them told to wake, and not yet awake
  // Staged files, in no order, waiting for the finisher.
  std::vector<std::unique_ptr<Staged>> staged_ GUARDED_BY(mutex_);
  // Files begun and not let go: being prepared, staged or finished.
  size_t open_ GUARDED_BY(mutex_) = 0;
  uint64_t begun_ GUARDED_BY(mutex_) = 0;  // tries begun in all
  // To be tried again, in the order they failed.
  std::deque<Attempt> retries_ GUARDED_BY(mutex_);
  unsigned retrying_ GUARDED_BY(mutex_) = 0;      // tries again begun and not ended
  bool alone_ GUARDED_BY(mutex_) = false;         // one of them is being tried alone
  unsigned walk_waiting_ GUARDED_BY(mutex_) = 0;  // in LetOpenFilesGo
};

}  // namespace remplacer::cli
