/*
 * A new thread inherits its creator's signal mask, so signals are blocked around the creation and
 * the caller's mask then restored.
 */
#include "replace/base/signal_free_thread.h"

#include <signal.h>

namespace remplacer {

std::thread StartThreadWithoutSignals(std::function<void()> body) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace remplacer
