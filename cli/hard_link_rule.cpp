/*
 * Tests a walked file's link count and owners, for root alone, and words the reason: 2 links, file
 * owner 0, folder owner 1000 gives true.
 */
#include "cli/hard_link_rule.h"

namespace remplacer::cli {

bool MayBeAnotherUsersHardLink(const FoundFileOwners& found, bool running_as_root) {
  return running_as_root && found.links > 1 && found.file_owner != found.folder_owner;
}

const char kAnotherUsersHardLinkSkipped[] =
    "il a d'autres liens physiques et n'appartient pas au propriétaire du dossier : un autre "
    "utilisateur a pu l'y lier (règle fs.protected_hardlinks du noyau, appliquée sous root)";

}  // namespace remplacer::cli
