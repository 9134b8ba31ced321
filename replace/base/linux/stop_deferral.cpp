#include "replace/base/stop_deferral.h"

#include <signal.h>

namespace remplacer {
namespace {

// Deferrals of this thread, nested or not: the first blocks, the last restores
// the mask the thread had before it.
thread_local int deferrals = 0;
thread_local sigset_t mask_before;

}  // namespace

StopDeferral::StopDeferral() {
  if (deferrals++ > 0) return;
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stops, &mask_before);
}

StopDeferral::~StopDeferral() {
  if (--deferrals == 0) pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
}

}  // namespace remplacer
