/*
 * Hands blocks from the calling thread to one writer thread through a bounded queue, with a single
 * condition variable signalling both ways. Write fills the queue, while Run empties it and returns
 * used blocks to the spare list. A failure on the thread surfaces at the caller's next Write or
 * Finish.
 */
#include "replace/background_writer.h"

#include "replace/failure.h"
#include "replace/signal_free_thread.h"
#include "replace/system_file.h"

namespace remplacer {

BackgroundWriter::BackgroundWriter(NativeFile file) : file_(file) {}

BackgroundWriter::~BackgroundWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWriter::Write(const char* data, size_t size) {
  if (!thread_.joinable()) {
    if (failed_) throw WriteFailure();
    if (!wrote_first_) {
      wrote_first_ = true;
      failed_ = !WriteAll(data, size);
      if (failed_) throw WriteFailure();
      return;
    }
    thread_ = StartThreadWithoutSignals([this] { Run(); });
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return failed_ || queue_.size() < kMaxQueued; });
  if (failed_) throw WriteFailure();
  std::vector<char> block;
  if (!spare_.empty()) {
    block = std::move(spare_.back());
    spare_.pop_back();
  }
  // Copying outside the lock lets the thread go on meanwhile. With one calling thread the room
  // found above remains, since Run only removes blocks.
  lock.unlock();
  block.assign(data, data + size);
  lock.lock();
  queue_.push_back(std::move(block));
  changed_.notify_all();
}

void BackgroundWriter::Finish() {
  if (thread_.joinable()) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || (queue_.empty() && !busy_); });
  }
  if (failed_) throw WriteFailure();
}

void BackgroundWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_ || failed_) return;
    std::vector<char> block = std::move(queue_.front());
    queue_.pop_front();
    // Set before unlocking: the queue may now be empty with this block still unwritten, and Finish
    // must not return yet.
    busy_ = true;
    lock.unlock();
    bool written = WriteAll(block.data(), block.size());
    lock.lock();
    busy_ = false;
    failed_ = !written;
    spare_.push_back(std::move(block));
    changed_.notify_all();
  }
}

bool BackgroundWriter::WriteAll(const char* data, size_t size) {
  if (WriteFully(file_, data, size) != 0) return false;
  written_ += size;
  // Start putting what is written on disk now, while the rest is being made, so
  // that the flush at the end has little left to wait for.
  if (written_ - started_to_disk_ >= kStartToDiskEvery) {
    // With 3 MiB writes the third reaches 9 MiB, past the 8 MiB step: bytes 0 to 9 MiB start, and
    // counting resumes from there.
    StartWriteBack(file_, started_to_disk_, written_ - started_to_disk_);
    started_to_disk_ = written_;
  }
  return true;
}

}  // namespace remplacer
