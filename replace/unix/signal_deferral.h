#pragma once
// Holding stop signals back while a file is being overwritten.

#include <signal.h>

namespace remplacer {

// Holds back SIGINT, SIGTERM and SIGHUP in the calling thread while it lives, so
// that a stop asked from outside takes effect once the file is whole again
// rather than in the middle of overwriting it. Whatever arrived meanwhile is
// delivered when it ends.
//
// The promise is only as wide as the signals' route: a process-directed signal
// is held back only when every other thread blocks it too (the library's own
// writer thread does). A front end that catches these signals itself (records
// them and cancels) is safe from any thread.
class SignalDeferral {
 public:
  SignalDeferral() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, &previous_);
  }
  ~SignalDeferral() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalDeferral(const SignalDeferral&) = delete;
  SignalDeferral& operator=(const SignalDeferral&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace remplacer
