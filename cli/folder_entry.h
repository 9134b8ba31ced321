#pragma once
// What a recursive walk makes of an entry of a folder.

#include <string>

namespace remplacer::cli {

enum class FolderEntry {
  kFolder,        // walked
  kLinkToFolder,  // passed over: through it a walk could loop back on itself
  kOther,         // a file, a link to one, or something the rewrite will refuse
};

FolderEntry KindOfFolderEntry(const std::string& path);

}  // namespace remplacer::cli
