#pragma once
// The files a run of remplacer-cli rewrites, from its operands or a list.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/options.h"
#include "replace/base/system_file.h"

namespace remplacer::cli {

// Which file an entry is: a device and inode.
struct FileIdentity {
  uint64_t volume = 0, id = 0;
};

// One entry of the run: a file to rewrite, or a failure met while listing (a
// folder that cannot be read, an empty name in a list of names).
struct ListedFile {
  std::string path;
  std::string failure;            // when set, the entry is this failure
  bool walked = false;            // found in a folder by --recursive, not named
  std::string skipped_because{};  // when set, the walk passes the entry over, for this reason
  // Where the file is, found once (by the resolver for a name, by the walk for
  // a folder's entry): the rewrite looks none of its path up again.
  std::shared_ptr<const FileLocation> location{};
  // Instead, why the name led to no file: the rewrite's failure.
  std::exception_ptr unresolved{};
  // Where the walk or the resolver could tell at no cost (Unix): the regular
  // file found there, so that a file met twice is known without looking it up.
  std::optional<FileIdentity> identity{};
};

// Hands `take` each file the options name, in order: the FILE operands, or the
// names read from `names` (--files0-from) when it is given. With --recursive a
// folder is walked, its entries in the order of their names; names starting
// with "." (unless --hidden) and the entries --include, --exclude and
// --exclude-dir leave out are passed over unsaid (WalkFilter), and symbolic
// links met on the way, to files or folders, are passed over and reported (a
// folder given by a link on the command line is walked). A folder that cannot
// be opened or read for want of open files is tried again once
// `let_open_files_go` has returned, which waits for the files being rewritten
// to let theirs go.
void ListFiles(const Options& options, std::FILE* names,
               const std::function<void(ListedFile)>& take,
               const std::function<void()>& let_open_files_go);

}  // namespace remplacer::cli
