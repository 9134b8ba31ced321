#pragma once
// Which file a path names, so that a file reached under several names (hard
// links, links, "./a" and "a", a bind mount) can be rewritten once.

#include <string>

#include "replace/file_status.h"

namespace remplacer {

// The status of the file the rewrite of `path` would read: its links followed
// where `follow_links` is true (a name the user gave), none otherwise (a path
// found by a walk). False when no file can be found there: the rewrite then
// says why.
bool IdentifyFile(const std::string& path, bool follow_links, FileStatus& status);

}  // namespace remplacer
