/*
 * Sorts the patterns at construction into those matched on a bare name and those matched on a
 * path, then answers from these lists without changing them. TakesFile and EntersFolder share
 * AnyMatches, which stops at the first match. PassesOver consults no pattern, so the walk has to
 * ask it separately.
 */
#include "cli/walk_filter.h"

#include "replace/file/temporary_name.h"

#ifdef _WIN32
#include "cli/glob_match.h"
#else
#include <fnmatch.h>
#endif

namespace remplacer::cli {
namespace {

bool Matches(const std::string& glob, const std::string& text, bool on_path) {
#ifdef _WIN32
  return MatchesGlob(glob, text, on_path);
#else
  return fnmatch(glob.c_str(), text.c_str(), on_path ? FNM_PATHNAME : 0) == 0;
#endif
}

}  // namespace

WalkFilter::WalkFilter(const Options& options)
    : includes_(PatternsOf(options.include)),
      excludes_(PatternsOf(options.exclude)),
      excluded_folders_(PatternsOf(options.exclude_dir)),
      hidden_(options.hidden) {
  // "node_modules/" names a folder as "node_modules" does.
  for (Pattern& pattern : excluded_folders_) {
    while (pattern.glob.size() > 1 && pattern.glob.back() == '/') pattern.glob.pop_back();
    // Worked out again after the trimming: "build/" is now "build" and matched on the name, while
    // "a/b/" is now "a/b" and stays on the path.
    pattern.on_path = pattern.glob.find('/') != std::string::npos;
  }
}

std::vector<WalkFilter::Pattern> WalkFilter::PatternsOf(const std::vector<std::string>& globs) {
  std::vector<Pattern> patterns;
  for (const std::string& glob : globs) {
    patterns.push_back({glob, glob.find('/') != std::string::npos});
  }
  return patterns;
}

bool WalkFilter::AnyMatches(const std::vector<Pattern>& patterns, const std::string& name,
                            const PathBelow& path) {
  std::string below;
  for (const Pattern& pattern : patterns) {
    // Built at the first pattern that needs it, then reused for the later ones.
    if (pattern.on_path && below.empty()) below = path();
    if (Matches(pattern.glob, pattern.on_path ? below : name, pattern.on_path)) return true;
  }
  return false;
}

bool WalkFilter::PassesOver(std::string_view name) const {
  // The name must not be empty, for front() to be valid. With --hidden, ".git" passes on to the
  // patterns.
  return name.front() == '.' && (!hidden_ || IsTemporaryName(name));
}

bool WalkFilter::TakesFile(const std::string& name, const PathBelow& path) const {
  return (includes_.empty() || AnyMatches(includes_, name, path)) &&
         !AnyMatches(excludes_, name, path);
}

bool WalkFilter::EntersFolder(const std::string& name, const PathBelow& path) const {
  return !AnyMatches(excluded_folders_, name, path);
}

}  // namespace remplacer::cli
