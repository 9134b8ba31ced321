/*
 * Recognizes a file met under a second name by keying regular files on volume and id, looked up
 * only when the listing gave none.
 */
#include "cli/files_seen.h"

#include "replace/base/system_file.h"
#include "replace/file/file_identity.h"

namespace remplacer::cli {

std::optional<std::string> FilesSeen::EarlierName(const ListedFile& file) {
  std::optional<FileIdentity> identity = file.identity;
  if (file.unresolved) return std::nullopt;  // the rewrite tells why
  if (!identity) {
    FileStatus status;
    const bool found =
        file.location ? StatusAt(*file.location, status) == 0 : IdentifyFile(file.path, status);
    if (!found || status.type != FileStatus::Type::kRegular) {
      return std::nullopt;  // the rewrite tells what it is
    }
    identity = FileIdentity{status.volume, status.id};
  }
  // An existing entry is left as it is, so a third name also gets the first: after "c.h", "./c.h"
  // returns "c.h".
  const auto [seen, first] = names_.try_emplace({identity->volume, identity->id}, file.path);
  if (first) return std::nullopt;
  return seen->second;
}

}  // namespace remplacer::cli
