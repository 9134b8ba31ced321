#pragma once
// The files a run has met so far, by their identity rather than their names.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "cli/file_listing.h"

namespace remplacer::cli {

// A file named twice ("c.h ./c.h", hard links, a bind mount) would get the
// replacement twice: EXTERN, then EXTERNE, then EXTERNEE.
class FilesSeen {
 public:
  // The name under which `file`'s file was met earlier in the run, if it was;
  // otherwise remembers it under `file`'s name.
  std::optional<std::string> EarlierName(const ListedFile& file);

 private:
  // Device and inode on Unix, volume and file index on Windows.
  std::map<std::pair<uint64_t, uint64_t>, std::string> names_;
};

}  // namespace remplacer::cli
