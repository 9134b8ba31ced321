#include "replace/base/stop_deferral.h"

#include <windows.h>

namespace remplacer {
namespace {

// Process-wide, since a console event's handler runs on a thread of its own.
// Windows' own lock and condition need no destruction: a handler may still be
// waiting on them while the program exits.
SRWLOCK lock = SRWLOCK_INIT;
CONDITION_VARIABLE none_left = CONDITION_VARIABLE_INIT;
int live_deferrals = 0;

}  // namespace

StopDeferral::StopDeferral() {
  AcquireSRWLockExclusive(&lock);
  ++live_deferrals;
  ReleaseSRWLockExclusive(&lock);
}

StopDeferral::~StopDeferral() {
  AcquireSRWLockExclusive(&lock);
  if (--live_deferrals == 0) WakeAllConditionVariable(&none_left);
  ReleaseSRWLockExclusive(&lock);
}

void WaitWhileStopsDeferred() {
  AcquireSRWLockExclusive(&lock);
  while (live_deferrals > 0) SleepConditionVariableSRW(&none_left, &lock, INFINITE, 0);
  ReleaseSRWLockExclusive(&lock);
}

}  // namespace remplacer
