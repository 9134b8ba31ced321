#pragma once

#include <regex>
#include <string>
#include <vector>

namespace remplacer::testing {

// Splits a folder listing into the temporary names a rewrite may leave behind
// (".remplacer-<16 hex digits>.tmp") and everything else.
inline std::vector<std::string> TakeTemporaryNames(std::vector<std::string>& listing) {
  static const std::regex kTemporary(R"(\.remplacer-[0-9a-f]{16}\.tmp)");
  std::vector<std::string> temporary;
  std::erase_if(listing, [&temporary](const std::string& name) {
    if (!std::regex_match(name, kTemporary)) return false;
    temporary.push_back(name);
    return true;
  });
  return temporary;
}

}  // namespace remplacer::testing
