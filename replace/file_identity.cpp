/*
 * Resolves a path through the rewrite's own LocateFile, so both agree on which file it names.
 */
#include "replace/file_identity.h"

#include <memory>

#include "replace/file_rewrite.h"
#include "replace/system_file.h"

namespace remplacer {

// When locating fails, StatusAt is skipped and `status` stays as the caller left it; the error
// code is dropped.
bool IdentifyFile(const std::string& path, bool follow_links, FileStatus& status) {
  std::shared_ptr<const FileLocation> location;
  return LocateFile(path, follow_links, location) == 0 && StatusAt(*location, status) == 0;
}

}  // namespace remplacer
