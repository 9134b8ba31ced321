/*
 * Resolves the name, then reads the status at that location; an error code or a thrown Failure
 * both become false.
 */
#include "replace/file/file_identity.h"

#include <memory>

#include "replace/file/name_resolution.h"

namespace remplacer {

bool IdentifyFile(const std::string& path, FileStatus& status) {
  std::shared_ptr<const FileLocation> location;
  try {
    return ResolveName(path, location) == 0 && StatusAt(*location, status) == 0;
  } catch (const Failure&) {
    return false;  // the rewrite tells why
  }
}

}  // namespace remplacer
