/*
 * Makes a path absolute by text alone: a relative one is joined to the current folder, then the
 * whole is split at slashes, folded and rebuilt.
 */
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "replace/messages/path.h"

namespace remplacer {
namespace {

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means only that the buffer was too short, so it doubles and getcwd is asked again.
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

std::string FullPath(std::string_view path) {
  std::string joined = (!path.empty() && path.front() == '/')
                           ? std::string(path)
                           : CurrentFolder() + "/" + std::string(path);
  // These are views into `joined`, which must stay unchanged until `full` is built.
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to drop: "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string full;
  for (std::string_view part : parts) {
    full += '/';
    full += part;
  }
  if (full.empty()) full = "/";
  // A name given with a trailing slash keeps it, as the full-path function does.
  if (!path.empty() && path.back() == '/' && full != "/") full += '/';
  return full;
}

}  // namespace remplacer
