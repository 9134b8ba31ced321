#pragma once
// The unified diff of what a rewrite would make of a file, for --diff.

#include <string>

#include "cli/options.h"

namespace remplacer::cli {

// Reads the file at `path` whole, rewrites it in memory by the options' rule,
// and returns UnifiedDiff of the two. Throws Failure.
std::string DiffOfRewrite(const std::string& path, const Options& options);

}  // namespace remplacer::cli
