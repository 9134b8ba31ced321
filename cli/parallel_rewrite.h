#pragma once
// Rewriting many files at once, on several threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/file_listing.h"
#include "cli/files_seen.h"
#include "cli/options.h"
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
// at a time, each with memory lent to one file after another. Flushing a new
// content to disk and putting it in place takes a worker but no core, so there
// are more workers than cores: their waits on the disk overlap, and the file
// system joins their flushes. Added files wait in a window of bounded length,
// which keeps memory bounded whatever the number of files.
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

 private:
  struct Slot {
    ListedFile file;
    bool done = false;
    FileResult result;
  };
  class LentMemory;

  void Work();
  FileResult Rewrite(const ListedFile& file);

  const Options& options_;
  const unsigned cores_;
  const unsigned max_workers_;
  RunCounters counters_;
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
};

}  // namespace remplacer::cli
