#pragma once
// Many prepared replacements put in place batch after batch, with one wait for
// the disk per batch where the system allows it.

#include <chrono>
#include <exception>
#include <memory>
#include <vector>

#include "replace/replace_in_file.h"

namespace remplacer {

class HelperThreads;

// Whether BatchFinisher saves waits here; where it does not (Windows), it
// finishes the files one by one, and a caller with many files does better to
// finish each on a thread of its own.
bool ReplacementsFinishTogether();

struct FinishedReplacement {
  PreparedReplacement* prepared = nullptr;  // the replacement this tells of
  ReplaceOutcome outcome;
  std::exception_ptr failure;  // the Failure that stopped it, if any
};

// FinishReplaceInFile for many prepared replacements, batch after batch, with
// fewer waits for the disk where the system allows it. Each call is a turn,
// and a batch handed on goes through four, each overlapping the others' work
// for the batches before and after it:
//  1. one flush of each file system puts its new contents on disk, and with
//     them the renames made at the turn before;
//  2. its files take their new contents, one by one;
//  3. the flush of this turn takes their renames to disk;
//  4. they are told done, and their locks are let go.
// A run of many batches thus waits for the disk once per batch, while files
// are renamed and let go beside the wait; Finish takes the last batches
// through their turns. The promise is each file's own: it holds its old or its
// new content at every moment, its new content only once that content is on
// disk, and it is told done only once its rename is on disk too, its lock let
// go.
//
// Example:
//   BatchFinisher finisher(options);
//   std::vector<FinishedReplacement> done;
//   finisher.Add({&prepared[0], &prepared[1]}, done);  // done: empty
//   finisher.Add({&prepared[2]}, done);  // done: empty; 0 and 1 renamed
//   finisher.Add({}, done);              // done: empty; their renames on disk
//   finisher.Add({}, done);              // done: what became of 0 and 1
//   finisher.Finish(done);               // done: what became of 2
//   if (done[0].failure) std::rethrow_exception(done[0].failure);
class BatchFinisher {
 public:
  explicit BatchFinisher(const ReplaceOptions& options);
  ~BatchFinisher();
  BatchFinisher(const BatchFinisher&) = delete;
  BatchFinisher& operator=(const BatchFinisher&) = delete;

  // `done` tells what became of each file of the batch handed on three turns
  // before, in its order. The replacements must outlive their fourth turn, and
  // Finish must follow the last call.
  void Add(std::vector<PreparedReplacement*> batch, std::vector<FinishedReplacement>& done);
  // Takes every batch handed on to its end; `done` tells what became of them.
  void Finish(std::vector<FinishedReplacement>& done);
  // Until when the next batch should gather before it is handed on, for its
  // flush to be worth what it costs (FlushSpacing); past already where no wait helps.
  std::chrono::steady_clock::time_point GatherUntil() const { return gather_until_; }

 private:
  void Turn(std::vector<PreparedReplacement*> batch, std::vector<FinishedReplacement>& done);

  const ReplaceOptions options_;
  // The flush on one of them, and the renames and hand-overs spread over the
  // others too (helper_threads.h).
  std::unique_ptr<HelperThreads> helpers_;
  // Handed on at the last turn: their new contents flushed, where the file
  // system could flush them together.
  std::vector<PreparedReplacement*> flushed_;
  // Renamed at the last turn, written over in place, or given up: what became
  // of each. The renames not yet on disk.
  std::vector<FinishedReplacement> placed_;
  // Renamed the turn before, their renames on disk: to be let go.
  std::vector<FinishedReplacement> durable_;
  std::chrono::steady_clock::time_point gather_until_;
};

}  // namespace remplacer
