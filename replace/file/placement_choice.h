#pragma once
// Whether a rewrite's new content takes the file's place by rename or in place.

#include <functional>

#include "replace/base/file_status.h"

namespace remplacer {

// A rename is atomic, and so the first choice; it is ruled out where the new
// file would lose what the old one has:
//  - other names (a hard link): they would keep the old content;
//  - a folder that takes no new file: there is nothing to rename;
//  - an owner, access list or attribute the new file cannot be given: access
//    to the file would change, widened as often as narrowed.
// `original` is the file as it was read, null for a file made new, which has
// nothing to lose; `staged_beside` says whether the copy could be made in the
// file's folder. `take_attributes` gives that copy the file's attributes (0 or
// the error), and is called only where nothing else rules the rename out.
inline bool GoesByRename(const FileStatus* original, bool staged_beside,
                         const std::function<int()>& take_attributes) {
  return original == nullptr || (original->links == 1 && staged_beside && take_attributes() == 0);
}

}  // namespace remplacer
