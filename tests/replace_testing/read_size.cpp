/*
 * Stores the requested number of bytes in the options' read_size_.
 */
#include "tests/replace_testing/read_size.h"

namespace remplacer {

void SetReadSize(ReplaceOptions& options, size_t bytes) { options.read_size_ = bytes; }

}  // namespace remplacer
