#include "replace/file/background_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "replace/base/signal_free_thread.h"
#include "replace/base/system_file.h"
#include "replace/messages/failure.h"

namespace remplacer {
namespace {

// Writes past the cache want their memory aligned to the disk's sectors; a
// page is a multiple of them on every disk.
constexpr std::align_val_t kAlignment{4096};

}  // namespace

void BackgroundWriter::Block::Free::operator()(char* bytes) const {
  ::operator delete(bytes, kAlignment);
}

BackgroundWriter::BackgroundWriter(NativeFile file, uint64_t expected_size)
    : file_(file),
      straight_to_disk_(expected_size >= kStraightToDiskFrom &&
                        WriteStraightToDisk(file_, true) == 0),
      past_cache_(straight_to_disk_) {}

BackgroundWriter::~BackgroundWriter() {
  if (!thread_.joinable()) return;
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

BackgroundWriter::Block BackgroundWriter::TakeSpare(size_t capacity) {
  Block block;
  {
    MutexLock lock(mutex_);
    if (!spare_.empty()) {
      block = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (block.capacity < capacity) {
    block.data.reset(static_cast<char*>(::operator new(capacity, kAlignment)));
    block.capacity = capacity;
  }
  block.size = 0;
  return block;
}

void BackgroundWriter::Write(const char* data, size_t size) {
  // A failure on the thread is seen in Queue, as it waits for room.
  if (!thread_.joinable()) {
    MutexLock lock(mutex_);
    if (error_ != 0) throw WriteFailure(error_);
  }
  if (straight_to_disk_) {
    while (size > 0) {
      if (!filling_.data) filling_ = TakeSpare(kStraightToDiskBlock);
      const size_t part = std::min(size, kStraightToDiskBlock - filling_.size);
      std::memcpy(filling_.data.get() + filling_.size, data, part);
      filling_.size += part;
      data += part;
      size -= part;
      if (filling_.size == kStraightToDiskBlock) Queue(std::move(filling_));
    }
    return;
  }
  if (!thread_.joinable() && !wrote_first_) {
    wrote_first_ = true;
    if (const int error = WriteAll(data, size)) {
      MutexLock lock(mutex_);
      error_ = error;
      throw WriteFailure(error);
    }
    return;
  }
  Block block = TakeSpare(size);
  std::memcpy(block.data.get(), data, size);
  block.size = size;
  Queue(std::move(block));
}

void BackgroundWriter::Queue(Block block) {
  if (!thread_.joinable()) thread_ = StartThreadWithoutSignals([this] { Run(); });
  MutexLock lock(mutex_);
  lock.Wait(changed_,
            [this]() REQUIRES(mutex_) { return error_ != 0 || queue_.size() < kMaxQueued; });
  if (error_ != 0) throw WriteFailure(error_);
  queue_.push_back(std::move(block));
  changed_.notify_all();
}

void BackgroundWriter::Finish() {
  if (filling_.data && filling_.size > 0) Queue(std::move(filling_));
  MutexLock lock(mutex_);
  if (thread_.joinable()) {
    lock.Wait(changed_,
              [this]() REQUIRES(mutex_) { return error_ != 0 || (queue_.empty() && !busy_); });
  }
  if (error_ != 0) throw WriteFailure(error_);
}

void BackgroundWriter::Run() {
  MutexLock lock(mutex_);
  for (;;) {
    lock.Wait(changed_, [this]() REQUIRES(mutex_) { return stopping_ || !queue_.empty(); });
    if (stopping_ || error_ != 0) return;
    Block block = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.Unlock();
    const int error = WriteAll(block.data.get(), block.size);
    lock.Lock();
    busy_ = false;
    error_ = error;
    spare_.push_back(std::move(block));
    changed_.notify_all();
  }
}

int BackgroundWriter::WriteAll(const char* data, size_t size) {
  if (straight_to_disk_) return WriteStraight(data, size);
  if (int error = WriteFully(file_, data, size)) return error;
  written_ += size;
  // Start putting what is written on disk now, while the rest is being made, so
  // that the flush at the end has little left to wait for.
  if (written_ - started_to_disk_ >= kStartToDiskEvery) {
    StartWriteBack(file_, started_to_disk_, written_ - started_to_disk_);
    started_to_disk_ = written_;
  }
  return 0;
}

int BackgroundWriter::WriteStraight(const char* data, size_t size) {
  // At offsets: a write past the cache that fails half-way leaves the file's
  // position anywhere, and the block is written again through the cache.
  if (past_cache_ && size % kStraightToDiskBlock == 0 &&
      WriteAtOffset(file_, written_, data, size) == 0) {
    written_ += size;
    return 0;
  }
  if (past_cache_) {
    // The last block, short of a full one, which a write past the cache may
    // refuse; or a write refused by a file system that takes such writes for
    // some files only. This block and any after it go through the cache.
    past_cache_ = false;
    if (int error = WriteStraightToDisk(file_, false)) return error;
  }
  if (int error = WriteAtOffset(file_, written_, data, size)) return error;
  written_ += size;
  return 0;
}

}  // namespace remplacer
