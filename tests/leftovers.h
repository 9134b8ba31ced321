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

// Splits off the copies of new content that an in-place rewrite of `name` keeps
// beside the file when it fails part-way ("<name>.remplacer-nouveau-<8 hex digits>").
inline std::vector<std::string> TakeRecoveryCopies(std::vector<std::string>& listing,
                                                   const std::string& name) {
  const std::string prefix = name + ".remplacer-nouveau-";
  std::vector<std::string> copies;
  std::erase_if(listing, [&](const std::string& entry) {
    bool copy = entry.size() == prefix.size() + 8 && entry.starts_with(prefix) &&
                entry.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
    if (copy) copies.push_back(entry);
    return copy;
  });
  return copies;
}

}  // namespace remplacer::testing
