#pragma once
// Holding requests to stop the program back while a file's new content is being
// put in place.

namespace remplacer {

// While one lives, a stop asked from outside waits, so that it takes effect once
// the file is whole again rather than in the middle of overwriting it. Each
// system keeps the promise its own way, within what its stops allow:
//
// - Unix (linux/stop_deferral.cpp): SIGINT, SIGTERM and SIGHUP are blocked in
//   the calling thread, and whatever arrived meanwhile is delivered when the
//   last deferral of that thread ends. A process-directed signal is held back
//   only when every other thread blocks it too (the library's writer thread
//   does). A front end that catches these signals itself (records them and
//   cancels) is safe from any thread. SIGKILL is never held back.
//
// - Windows (windows/stop_deferral.cpp): console events (Ctrl+C, Ctrl+Break,
//   the console closing, logoff, shutdown) cannot be blocked: each runs the
//   program's handlers on a thread of its own, and the process ends once a
//   handler passes Ctrl+C or Ctrl+Break on to the system's default, or returns
//   from the console closing, a logoff or a shutdown. Live deferrals are
//   counted for the whole process instead, and a handler calls
//   WaitWhileStopsDeferred before it lets the process end. Not covered:
//   TerminateProcess, a handler that does not wait, and the grace Windows gives
//   a closing console, a logoff or a shutdown (a few seconds), after which it
//   ends the process whatever lives.
class StopDeferral {
 public:
  StopDeferral();
  ~StopDeferral();
  StopDeferral(const StopDeferral&) = delete;
  StopDeferral& operator=(const StopDeferral&) = delete;
};

#ifdef _WIN32
// Returns once no StopDeferral lives in the process, at once when none does.
// A deferral that begins after it has returned is not waited for: work that had
// already passed its last look at whether to stop may still be about to put a
// file in place, so a handler that wants every file whole waits for that work
// too.
void WaitWhileStopsDeferred();
#endif

}  // namespace remplacer
