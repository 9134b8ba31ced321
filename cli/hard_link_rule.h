#pragma once
// The kernel's protected_hardlinks rule, applied by a walk run as root.
//
// With fs.protected_hardlinks=0 (older systems, some containers), or while it
// was so, a user may hard-link a file of someone else's, root's 0600 shadow
// file, into a folder of hers; root's walk would then rewrite it in place.
// The kernel's rule lets a user link only a file she owns (or may read and
// write): a walked file with other links, owned by someone other than the
// owner of the folder it was found in, may have been linked there against it,
// and root's walk passes it over. The same file named on the command line is
// the user's own choice, and rewritten.

#include <cstdint>

namespace remplacer::cli {

// What the walk saw of a file, from the one look that gave its identity, and
// of the folder it was found in.
struct FoundFileOwners {
  uint64_t links = 1;
  uint32_t file_owner = 0;
  uint32_t folder_owner = 0;
};

// Whether a walk run as root passes the file over.
bool MayBeAnotherUsersHardLink(const FoundFileOwners& found, bool running_as_root);

// The reason the walk gives, after "ignoré : ".
extern const char kAnotherUsersHardLinkSkipped[];

}  // namespace remplacer::cli
