#pragma once
// Paths as messages show them.

#include <string>
#include <string_view>

namespace remplacer {

// The given path made absolute against the current folder, lexically: "." and
// ".." are folded and symbolic links are left alone. On Windows paths are UTF-8.
//
// Example (in /home/ana):
//   FullPath("notes/../a.txt") == "/home/ana/a.txt"
std::string FullPath(std::string_view path);

}  // namespace remplacer
