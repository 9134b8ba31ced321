#pragma once
// Rewriting many files at once, on several threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cli/file_listing.h"
#include "cli/files_seen.h"
#include "cli/options.h"
#include "replace/leftover_sweep.h"
#include "replace/replace_in_file.h"

namespace remplacer::cli {

// What became of one file.
struct FileResult {
  // kStopped: a stop signal came first, and the file was left untouched.
  enum class Status { kRewritten, kUnchanged, kCounted, kSkipped, kFailed, kStopped };
  std::string path;
  Status status = Status::kFailed;
  // A stop signal came while the file was being done: kStopped, or finished
  // because it was already being put in place.
  bool in_progress_at_stop = false;
  uint64_t replacements = 0;
  std::string failure;          // the message, when it failed
  std::string skipped_because;  // in French, when it was skipped
  std::string diff;             // with --diff, what the rewrite would change
};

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
class ParallelRewrite {
 public:
  explicit ParallelRewrite(const Options& options);
  // Waits for the files added to be done.
  ~ParallelRewrite();
  ParallelRewrite(const ParallelRewrite&) = delete;
  ParallelRewrite& operator=(const ParallelRewrite&) = delete;

  // Blocks while the window is full. A file met earlier in the run under
  // another name is passed over, named as that one.
  void Add(ListedFile file);
  // No more files will be added.
  void Close();
  // The next result in order, if it comes within `wait`; `finished` once every
  // result has been taken.
  bool Next(FileResult& result, std::chrono::milliseconds wait, bool& finished);

  const RunCounters& counters() const { return counters_; }
  // What crashed runs left beside the files, removed since the last call (whole paths).
  std::vector<std::string> TakeRemovedLeftovers() { return leftover_sweep_.TakeRemoved(); }

 private:
  struct Slot {
    ListedFile file;
    bool done = false;
    FileResult result;
  };
  class LentMemory;

  // A file whose new content is staged, waiting for the finisher.
  struct Staged {
    uint64_t index;
    ListedFile file;
    PreparedReplacement prepared;
    FileResult result;
  };

  void Work();
  // The file's result, or none when it was handed to the finisher.
  std::optional<FileResult> Rewrite(uint64_t index, const ListedFile& file);
  void HandOn(std::unique_ptr<Staged> staged);
  void Finish();
  // Tells what became of the files the finisher is `done` with, taking them
  // out of `in_flight`.
  void Report(std::unordered_map<const PreparedReplacement*, std::unique_ptr<Staged>>& in_flight,
              const std::vector<FinishedReplacement>& done);
  // Fills in what became of a file, once finished or abandoned.
  void Conclude(const ReplaceOutcome& outcome, FileResult& result) const;
  // Under mutex_: no file is left to prepare.
  bool AllPrepared() const;
  // Under mutex_: whether to wake a worker waiting for files. One at a time:
  // the one woken wakes the next where files are left for it, so that neither
  // the listing nor any worker waits for every wake-up.
  bool WakeOneWorker();
  void SetDone(uint64_t index, FileResult result);

  const Options& options_;
  const unsigned cores_;
  const bool together_;   // new contents put on disk by batch, by the finisher
  unsigned max_workers_;  // within the open files the program may hold
  RunCounters counters_;
  LeftoverSweep leftover_sweep_;
  FilesSeen files_seen_;  // only Add, on the listing's thread, uses it
  std::mutex mutex_;
  std::condition_variable work_added_, result_done_, room_made_, memory_returned_;
  std::deque<Slot> slots_;
  uint64_t first_index_ = 0;  // of slots_.front()
  uint64_t next_to_claim_ = 0;
  bool closed_ = false;
  std::vector<std::unique_ptr<ReplaceMemory>> free_memory_;
  unsigned memory_made_ = 0;
  std::vector<std::thread> workers_;
  unsigned preparing_ = 0;      // workers inside Rewrite
  unsigned idle_workers_ = 0;   // waiting for files
  bool worker_waking_ = false;  // one of them told to wake, and not yet awake
  // Staged files, in no order; bounded, since each holds files open.
  std::vector<std::unique_ptr<Staged>> staged_;  // waiting for the finisher
  // Staged files not yet told done, and how many there may be.
  size_t staged_count_ = 0;
  size_t most_staged_ = 1;
  std::condition_variable staged_added_, staged_done_;
  std::thread finisher_;  // started with the first worker, when together_
};

}  // namespace remplacer::cli
