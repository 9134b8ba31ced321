#pragma once
// Carrying a file's owner, mode, access list and attributes to its new copy.

#include <sys/stat.h>

namespace remplacer {

// Gives the new file `to` what a reader of the old file `from` sees of it besides
// its content: owner and group, mode, access list and extended attributes
// (security labels included), so that taking the old file's place widens no
// access and drops nothing. Returns 0, or the errno of the first thing that
// could not be carried over; `to` may then hold part of it.
//
// Attributes that `to` has and `from` lacks (an access list inherited from the
// folder) are removed: they would change who may read the file.
//
// `writing_clears_some` tells whether a write to `to` would take back part of
// what it was given: the set-user-ID and set-group-ID bits, file capabilities.
int CarryAttributes(int from, const struct stat& from_status, int to, bool& writing_clears_some);

// Gives `to` the inode flags of `from` that their owner may set (`chattr +S +d
// +A`: synchronous writes, no dump, no access times). 0 where the file system
// has no such flags; else the errno of the failure.
int CarryFlags(int from, int to);

}  // namespace remplacer
