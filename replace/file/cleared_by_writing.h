#pragma once
// What a system takes from a file when its content is written over, to be
// given back once the overwrite in place is done, as a rename would keep it.

#include <optional>
#include <string>

#include "replace/base/native_file.h"

namespace remplacer {

// Unix clears the set-user-ID and set-group-ID bits and the file capabilities
// (security.capability) of a file that is written; Windows clears nothing.
struct ClearedByWriting {
  unsigned mode = 0;                      // Unix permission bits, special ones included
  std::optional<std::string> capability;  // the attribute's value, where the file has one
};

// Each system's own (linux/cleared_by_writing.cpp, windows/cleared_by_writing.cpp).
// Returns 0 or the system's error.
int SaveWhatWritingClears(NativeFile file, ClearedByWriting& saved);
int GiveBackWhatWritingCleared(NativeFile file, const ClearedByWriting& saved);

}  // namespace remplacer
