#include "replace/base/signal_free_thread.h"

namespace remplacer {

// Windows sends no signal to a thread: a console's Ctrl+C runs a thread of its own.
std::thread StartThreadWithoutSignals(std::function<void()> body) {
  return std::thread(std::move(body));
}

}  // namespace remplacer
