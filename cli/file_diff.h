#pragma once
// The unified diff of what a rewrite would make of a file, for --diff.

#include <string>

#include "cli/options.h"
#include "replace/base/system_file.h"

namespace remplacer::cli {

// Reads the file at `location` whole, rewrites it in memory by the options'
// rule, and returns UnifiedDiff of the two, under the name `path`. Throws Failure.
std::string DiffOfRewrite(const FileLocation& location, const std::string& path,
                          const Options& options);

}  // namespace remplacer::cli
