#pragma once
// Writing a file on a thread of its own.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "replace/base/native_file.h"
#include "replace/base/thread_safety.h"

namespace remplacer {

// Writes to a file on a thread of its own, so that the system's copying and the
// disk's work go on while the next bytes are being made. At most a few blocks
// wait their turn, so memory stays bounded. One per file being written, beside
// the other threads of a run that docs/architecture.md lists.
//
// How it writes is chosen once, from the size the content is expected to have:
//  - a short content goes through the system's cache, and its first write is
//    made at once on the caller's thread: most files come in one piece, and for
//    them a thread would cost more than it saves;
//  - a long one (kStraightToDiskFrom and more) goes straight to the disk, past
//    the cache, in full blocks: copying a gigabyte into the cache costs more
//    than making it, and the flush at the end would wait for all of it anyway.
//    Where the file system takes no such writes, they go through the cache.
class BackgroundWriter {
 public:
  static constexpr uint64_t kStraightToDiskFrom = 64 << 20;

  explicit BackgroundWriter(NativeFile file, uint64_t expected_size = 0);
  // Stops the thread; what was not written yet is dropped.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Queues a copy of the bytes. Throws WriteFailure once a write has failed:
  // nothing more is written then.
  void Write(const char* data, size_t size) EXCLUDES(mutex_);
  // Waits until everything queued is written. Throws WriteFailure if a write
  // failed.
  void Finish() EXCLUDES(mutex_);

  // Blocks that may wait their turn; a write waits for room beyond them.
  static constexpr size_t kMaxQueued = 4;

 private:
  // Bytes waiting to be written, in memory aligned as writes past the cache
  // want it.
  struct Block {
    struct Free {
      void operator()(char* data) const;
    };
    std::unique_ptr<char, Free> data;
    size_t capacity = 0;
    size_t size = 0;
  };

  void Run() EXCLUDES(mutex_);
  // Hands `block` to the thread, waiting while the queue is full.
  void Queue(Block block) EXCLUDES(mutex_);
  Block TakeSpare(size_t capacity) EXCLUDES(mutex_);
  // Return the system's error number, 0 once all is written.
  int WriteAll(const char* data, size_t size);
  int WriteStraight(const char* data, size_t size);

  static constexpr uint64_t kStartToDiskEvery = 8 << 20;
  // A multiple of every file system's block size, and large enough for the
  // disk to take it at full speed.
  static constexpr size_t kStraightToDiskBlock = 2 << 20;

  const NativeFile file_;
  // Bytes are queued in full blocks of kStraightToDiskBlock bytes, but for the
  // last one, to be written past the cache.
  const bool straight_to_disk_;
  // The thread's: writes still go past the cache.
  bool past_cache_;
  Block filling_;  // straight to disk: the block being filled
  // Shared by the caller and the thread.
  Mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> queue_ GUARDED_BY(mutex_);
  std::vector<Block> spare_ GUARDED_BY(mutex_);  // written blocks, kept to be filled again
  bool busy_ GUARDED_BY(mutex_) = false;         // the thread is writing a block
  int error_ GUARDED_BY(mutex_) = 0;             // the system's, from the first write that failed
  bool stopping_ GUARDED_BY(mutex_) = false;
  // The writes': the caller's before the thread starts, the thread's after.
  uint64_t written_ = 0;
  uint64_t started_to_disk_ = 0;
  bool wrote_first_ = false;  // the caller's
  std::thread thread_;        // started at the second write, or the first block
};

}  // namespace remplacer
