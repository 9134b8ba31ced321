#pragma once
// Standard output that can no longer take what is written to it.

namespace remplacer::cli {

// Called after writing to standard output: keeps the error of the first write
// that failed (the reader gone, a full device).
void NoteOutputError();

// Whether the reader of standard output went away, as `head` does once it has
// read enough. Only a write tells: SIGPIPE is ignored (CatchStopSignals).
bool OutputClosed();

// After the last write: the error of the first write to standard output that
// failed, flushing what is left first; 0 when everything was written.
int OutputError();

}  // namespace remplacer::cli
