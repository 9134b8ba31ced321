#include "replace/file_identity.h"

#include <memory>

#include "replace/system_file.h"

namespace remplacer {

bool IdentifyFile(const std::string& path, bool follow_links, FileStatus& status) {
  std::shared_ptr<const FileLocation> location;
  if (follow_links) {
    std::string target;
    if (ResolveLinks(path, target) != 0 || FileLocation::Find(target, location) != 0) return false;
  } else if (FileLocation::FindWithoutLinks(path, location) != 0) {
    return false;
  }
  return StatusAt(*location, status) == 0;
}

}  // namespace remplacer
