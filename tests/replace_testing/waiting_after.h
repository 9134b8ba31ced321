#pragma once
// Rewrites that tell sooner that they wait for another's lock.

#include <chrono>

#include "replace/replace_in_file.h"

namespace remplacer {

// A rewrite with `options` calls `options.waiting` once it has waited `wait`
// for another rewrite's lock instead of a second, so that a test of what
// happens meanwhile does not wait a second.
void SetWaitingAfter(ReplaceOptions& options, std::chrono::milliseconds wait);

}  // namespace remplacer
