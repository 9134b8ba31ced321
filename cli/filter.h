#pragma once
// remplacer-cli FIND REPLACEMENT -: a filter from standard input to standard output.

#include "cli/options.h"

namespace remplacer::cli {

// Rewrites standard input to standard output by the same rule and options as a
// file, streaming; a dry run prints only the count. Returns the exit status.
int RunFilter(const Options& options);

}  // namespace remplacer::cli
