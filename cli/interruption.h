#pragma once
// Stop signals, heard without leaving a file half-written.

#include <string>

namespace remplacer::cli {

// SIGINT, SIGTERM and SIGHUP are recorded instead of ending the program at
// once, and SIGPIPE is ignored (the failed write is heard instead, as a stop),
// so that the file in progress is left whole: the rewrite is abandoned if
// it has not begun to put the new content in place, and finished otherwise. On
// Windows the console's events are: Ctrl+C as SIGINT, Ctrl+Break as SIGBREAK,
// and the console closing, a logoff or a shutdown as SIGTERM, the program then
// being held until it has ended by itself. Each system's own, in
// platform_*.cpp.
void CatchStopSignals();

// A standard output whose reader went away stops the run as a signal does, as
// SIGPIPE, whose number the exit status carries on every system (141).
constexpr int kOutputClosed = 13;

// The stop signal received, or 0.
int StopSignal();
// Called by the signal handler: keeps `signal` for StopSignal.
void RecordStop(int signal);

// Tells on standard error what became of `file` after a stop signal.
void ReportStop(int signal, const std::string& file, bool file_unchanged);
// Tells on standard error that `count` files were not begun before the stop.
void ReportFilesNotBegun(int signal, unsigned long long count);

}  // namespace remplacer::cli
