#pragma once

#include <string>

namespace remplacer::cli {

// SIGINT, SIGTERM and SIGHUP are recorded instead of ending the program at
// once, so that the file in progress is left whole: the rewrite is abandoned if
// it has not begun to put the new content in place, and finished otherwise.
void CatchStopSignals();

// The stop signal received, or 0.
int StopSignal();

// Tells on standard error what became of `file` after a stop signal.
void ReportStop(int signal, const std::string& file, bool file_unchanged);

}  // namespace remplacer::cli
