#pragma once
// What the command line asks of each rewrite, in the library's terms.

#include "cli/options.h"
#include "replace/replace_in_file.h"

namespace remplacer::cli {

// The library's options as the command line sets them, the same for the
// filter, the diff and the files: the code page, where a match may stand, the
// line breaks, a dry run, the backup's suffix and how long a lock is waited
// for. What only the caller knows (progress, cancel, memory, the batch) is
// left for it to set.
ReplaceOptions ReplaceSettings(const Options& options);

}  // namespace remplacer::cli
