#pragma once
// The lines of a text file.

#include <string>
#include <vector>

namespace remplacer {

// The lines of a text file in file order, each without its line break.
using LineList = std::vector<std::string>;

}  // namespace remplacer
