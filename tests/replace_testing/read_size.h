#pragma once
// Rewrites that read in small pieces.

#include <cstddef>

#include "replace/replace_in_file.h"

namespace remplacer {

// A rewrite with `options` asks `bytes` of each read instead of a whole block,
// so that the reads cut lines and characters anywhere.
void SetReadSize(ReplaceOptions& options, size_t bytes);

}  // namespace remplacer
