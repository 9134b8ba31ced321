#pragma once
// Low-level file writes and threads, each system's own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace remplacer {

// Writes all `size` bytes at the file's current position, going on after
// interruptions and short writes. False when the system refuses the rest.
bool WriteFully(int fd, const char* data, size_t size);

// Asks the system to start putting `length` bytes from `offset` on disk now. A
// mere hint: a later flush reports any error.
void StartWriteBack(int fd, uint64_t offset, uint64_t length);

// Runs `body` on a new thread that takes no signal: a stop asked from outside
// must reach the thread that can hold it back while a file is being overwritten.
std::thread StartThreadWithoutSignals(std::function<void()> body);

}  // namespace remplacer
