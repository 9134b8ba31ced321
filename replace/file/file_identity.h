#pragma once
// Which file a name holds, so that a file reached under several names (hard
// links, links, "./a" and "a", a bind mount) can be rewritten once.

#include <string>

#include "replace/base/file_status.h"

namespace remplacer {

// The status of the file the rewrite of the name `path` would read, its links
// followed as ResolveName follows them. False when no file can be found there
// (or the way there is refused): the rewrite then says why.
bool IdentifyFile(const std::string& path, FileStatus& status);

}  // namespace remplacer
