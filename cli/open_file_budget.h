#pragma once
// How many files a run may work on at once, within its limit on open files.

#include <cstddef>

namespace remplacer::cli {

struct FilesAtOnce {
  unsigned workers = 1;  // preparing files
  size_t open = 1;       // begun and not let go: being prepared, staged or finished
};

// Reserves the open files that `workers` workers and `staged` files waiting
// for the finisher would hold, besides the walk's, and says how many of each
// the files the system allows leave room for. Where it allows fewer, the
// workers take at most half of the files begun at once when some are staged,
// and those waiting for the finisher the rest. One file is always begun, as a
// run of that file alone would. To be called while the program has one thread
// (ReserveOpenFiles).
FilesAtOnce BudgetOpenFiles(unsigned workers, unsigned staged);

}  // namespace remplacer::cli
