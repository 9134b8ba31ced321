#include "replace/file/name_resolution.h"

namespace remplacer {

std::shared_ptr<const FileLocation> RewriteLocation(const std::string& path, bool& exists,
                                                    Failure (*failure)(std::string_view path,
                                                                       int error)) {
  std::shared_ptr<const FileLocation> location;
  const int error = ResolveName(path, location);
  exists = error == 0;
  // Missing, the file has a location still where its folder is there.
  if (error != 0 && (error != kNoSuchFile || !location)) throw failure(path, error);
  return location;
}

}  // namespace remplacer
