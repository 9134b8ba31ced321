#include "cli/files_seen.h"

#include "replace/file_identity.h"

namespace remplacer::cli {

std::optional<std::string> FilesSeen::EarlierName(const ListedFile& file) {
  std::optional<FileIdentity> identity = file.identity;
  if (!identity) {
    FileStatus status;
    const bool walked = file.walked;
    if (!IdentifyFile(walked ? file.linkless_path : file.path, !walked, status) ||
        status.type != FileStatus::Type::kRegular) {
      return std::nullopt;  // the rewrite tells what it is
    }
    identity = FileIdentity{status.volume, status.id};
  }
  const auto [seen, first] = names_.try_emplace({identity->volume, identity->id}, file.path);
  if (first) return std::nullopt;
  return seen->second;
}

}  // namespace remplacer::cli
