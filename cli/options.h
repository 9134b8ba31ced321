#pragma once
// remplacer-cli's command line.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "replace/encoding/code_page.h"

namespace remplacer::cli {

struct Options {
  const CodePage* code_page = nullptr;
  std::string find;         // in the code page
  std::string replacement;  // in the code page
  std::vector<std::string> files;
  bool filter = false;                     // the one FILE is "-": standard input to standard output
  std::optional<std::string> files0_from;  // a list of NUL-separated names, "-" for standard input
  bool recursive = false;
  // With recursive: which of the walk's entries are taken (cli/walk_filter.h).
  std::vector<std::string> include, exclude, exclude_dir;
  bool hidden = false;
  bool keep_line_breaks = false;
  bool whole_words = false;  // -w: only where FIND is not part of a longer word
  bool dry_run = false;
  bool diff = false;  // with dry_run: show what would change as a unified diff
  bool verbose = false;
  // Each rewritten file's old content is kept under its name and this; empty: none.
  std::string backup_suffix;
  // How long a file another program holds locked is waited for; 0: not at all.
  std::chrono::seconds lock_wait{60};
  bool help = false;
  bool version = false;
};

// A command line that cannot be carried out; what() says why, in French. Empty
// when getopt has already said it.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message = {}) : std::runtime_error(message) {}
};

// Reads the command line with getopt_long, in the GNU manner: options may be
// bundled (-nv), abbreviated (--verb) and mixed with the operands. FIND and
// REPLACEMENT are taken in ArgumentCodePage() and converted to the code page,
// or taken as they are where ArgumentsAreCodePageBytes(); bytes not valid there
// are refused, and so is an empty FIND. Throws UsageError.
Options ParseOptions(int argc, char** argv);

extern const char kHelpText[];

}  // namespace remplacer::cli
