#include "replace/file_io.h"

#include <io.h>
#include <windows.h>

namespace remplacer {

bool WriteFully(int fd, const char* data, size_t size) {
  auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  while (size > 0) {
    DWORD done = 0;
    const DWORD asked = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!WriteFile(file, data, asked, &done, nullptr) || done == 0) return false;
    data += done;
    size -= done;
  }
  return true;
}

// Windows writes back on its own; FlushFileBuffers at the end waits for the rest.
void StartWriteBack(int, uint64_t, uint64_t) {}

// Windows sends no signal to a thread: a console's Ctrl+C runs a thread of its own.
std::thread StartThreadWithoutSignals(std::function<void()> body) {
  return std::thread(std::move(body));
}

}  // namespace remplacer
