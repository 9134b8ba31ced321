#pragma once
// Which of the names a --recursive walk meets it takes: --include, --exclude,
// --exclude-dir and --hidden.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace remplacer::cli {

// The path of an entry below the folder named on the command line, "/"
// between its names, made only for a pattern that holds a "/".
using PathBelow = std::function<std::string()>;

// Names given on the command line are the user's own choice: only the walk's
// entries are filtered. A pattern is matched against an entry's name, or,
// where it holds a "/", against its whole path below the folder named, as
// fnmatch does on Linux (with FNM_PATHNAME then), and by the same rule on
// Windows.
class WalkFilter {
 public:
  explicit WalkFilter(const Options& options);

  // Whether the walk passes over `name` without a word, whatever it names: a
  // name starting with "." unless --hidden, and always the temporary names of
  // this program's rewrites, which are its own files, not the user's.
  bool PassesOver(std::string_view name) const;
  // Whether a file of the walk is taken: it matches some --include, or none
  // is given, and no --exclude.
  bool TakesFile(const std::string& name, const PathBelow& path) const;
  // Whether a folder of the walk is entered: it matches no --exclude-dir.
  bool EntersFolder(const std::string& name, const PathBelow& path) const;

 private:
  struct Pattern {
    std::string glob;
    bool on_path = false;  // holds a "/": matched against the path below
  };
  static std::vector<Pattern> PatternsOf(const std::vector<std::string>& globs);
  static bool AnyMatches(const std::vector<Pattern>& patterns, const std::string& name,
                         const PathBelow& path);

  std::vector<Pattern> includes_, excludes_, excluded_folders_;
  bool hidden_ = false;
};

}  // namespace remplacer::cli
