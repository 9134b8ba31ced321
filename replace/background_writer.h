#pragma once
// Writing a file on a thread of its own.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "replace/native_file.h"

namespace remplacer {

// Writes to a file on a thread of its own, so that the system's copying and the
// disk's work go on while the next bytes are being made. At most a few blocks
// wait their turn, so memory stays bounded. The first write is made at once on
// the caller's thread: most files come in one piece, and for them a thread
// would cost more than it saves.
class BackgroundWriter {
 public:
  explicit BackgroundWriter(NativeFile file);
  // Stops the thread; what was not written yet is dropped.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Queues a copy of the bytes. Throws WriteFailure once a write has failed:
  // nothing more is written then.
  void Write(const char* data, size_t size);
  // Waits until everything queued is written. Throws WriteFailure if a write
  // failed.
  void Finish();

  // Blocks that may wait their turn; a write waits for room beyond them.
  static constexpr size_t kMaxQueued = 4;

 private:
  void Run();
  bool WriteAll(const char* data, size_t size);

  static constexpr uint64_t kStartToDiskEvery = 8 << 20;

  const NativeFile file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<char>> queue_;
  std::vector<std::vector<char>> spare_;  // written blocks, kept to be filled again
  bool busy_ = false;                     // the thread is writing a block
  bool failed_ = false;
  bool stopping_ = false;
  uint64_t written_ = 0;
  uint64_t started_to_disk_ = 0;
  bool wrote_first_ = false;
  std::thread thread_;  // started at the second write
};

}  // namespace remplacer
