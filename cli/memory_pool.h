#pragma once
// Memory for reading and rewriting files, lent to one file after another.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <vector>

#include "replace/base/thread_safety.h"
#include "replace/replace_in_file.h"

namespace remplacer::cli {

// As many ReplaceMemory as `files` (one a core, or one a worker), made when
// first needed and lent again once given back, so that memory stays bounded
// whatever the number of files and each file reuses buffers already grown. One more for each file
// waiting for another program's lock: a file that waits holds its memory, and
// would keep the others from going on.
class MemoryPool {
 public:
  // `waiting` counts the files waiting for a lock; Widened() is called when it grows.
  MemoryPool(unsigned files, const std::atomic<uint64_t>& waiting)
      : files_(files), waiting_(waiting) {}

  // Waits for memory to be free, or for the pool to be allowed more.
  std::unique_ptr<ReplaceMemory> Take() EXCLUDES(mutex_);
  void GiveBack(std::unique_ptr<ReplaceMemory> memory) EXCLUDES(mutex_);
  // The count of files waiting grew: one more may be made.
  void Widened() EXCLUDES(mutex_);

 private:
  const unsigned files_;
  const std::atomic<uint64_t>& waiting_;
  Mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<ReplaceMemory>> free_ GUARDED_BY(mutex_);
  unsigned made_ GUARDED_BY(mutex_) = 0;
};

// Memory held while a file is read and rewritten, given back at the latest on
// leaving the scope.
class LentMemory {
 public:
  explicit LentMemory(MemoryPool& pool) : pool_(pool), memory_(pool.Take()) {}
  ~LentMemory() { GiveBack(); }
  LentMemory(const LentMemory&) = delete;
  LentMemory& operator=(const LentMemory&) = delete;

  ReplaceMemory* get() const { return memory_.get(); }
  void GiveBack() {
    if (memory_) pool_.GiveBack(std::move(memory_));
  }

 private:
  MemoryPool& pool_;
  std::unique_ptr<ReplaceMemory> memory_;
};

}  // namespace remplacer::cli
