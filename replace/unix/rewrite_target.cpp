/*
 * Follows a path's links to the real file, throwing what `failure` makes of an error.
 */
#include <cerrno>
#include <cstdlib>

#include "replace/file_rewrite.h"

namespace remplacer {

std::optional<std::string> RewriteTarget(const std::string& path,
                                         Failure (*failure)(std::string_view path, int error)) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    // A missing file or dangling link gives no value, not a failure.
    if (errno == ENOENT) return std::nullopt;
    throw failure(path, errno);
  }
  std::string target = resolved;
  std::free(resolved);
  return target;
}

}  // namespace remplacer
