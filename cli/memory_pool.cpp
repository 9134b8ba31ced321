#include "cli/memory_pool.h"

namespace remplacer::cli {

std::unique_ptr<ReplaceMemory> MemoryPool::Take() {
  MutexLock lock(mutex_);
  lock.Wait(returned_,
            [this]() REQUIRES(mutex_) { return !free_.empty() || made_ < files_ + waiting_; });
  if (free_.empty()) {
    ++made_;
    return std::make_unique<ReplaceMemory>();
  }
  std::unique_ptr<ReplaceMemory> memory = std::move(free_.back());
  free_.pop_back();
  return memory;
}

void MemoryPool::GiveBack(std::unique_ptr<ReplaceMemory> memory) {
  MutexLock lock(mutex_);
  free_.push_back(std::move(memory));
  returned_.notify_one();
}

void MemoryPool::Widened() {
  // Taken between the count's change and the wake-up, the lock keeps a Take
  // that read the old count from missing it.
  MutexLock lock(mutex_);
  returned_.notify_one();
}

}  // namespace remplacer::cli
