/*
 * Writes whole buffers despite short or interrupted writes, starts write-back early, and launches
 * threads that take no signals.
 */
#include "replace/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace remplacer {

bool WriteFully(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

void StartWriteBack(int fd, uint64_t offset, uint64_t length) {
  // Starts the write-back without waiting for it; the result is ignored, so this promises no
  // durability.
  sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                  SYNC_FILE_RANGE_WRITE);
}

std::thread StartThreadWithoutSignals(std::function<void()> body) {
  sigset_t all, previous;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so blocking must come before the launch.
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace remplacer
