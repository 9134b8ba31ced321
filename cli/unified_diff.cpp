#include "cli/unified_diff.h"

#include <algorithm>
#include <vector>

#include "replace/messages/shown_name.h"

namespace remplacer::cli {
namespace {

constexpr size_t kContext = 3;

// The text's lines as diff cuts them: after each LF, and a last one without.
std::vector<std::string_view> DiffLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

// How many lines ending in CR LF the rewrite makes of `line`: one per lone CR,
// and one for the rest unless a lone CR ended it.
size_t LinesMadeOf(std::string_view line) {
  size_t made = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\r' && (i + 1 == line.size() || line[i + 1] != '\n')) ++made;
  }
  return made + (line.back() == '\r' ? 0 : 1);
}

// One old line and what the rewrite made of it.
struct Group {
  size_t old_line, new_first, new_count;
  bool changed;
};

void AddLine(char mark, std::string_view line, std::string& out) {
  out += mark;
  out += line;
  if (line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

std::string Range(size_t first, size_t count) {
  // diff names an empty range by the line before it, and a single line alone.
  if (count == 0) return std::to_string(first) + ",0";
  std::string range = std::to_string(first + 1);
  if (count != 1) range += ',' + std::to_string(count);
  return range;
}

}  // namespace

std::string UnifiedDiff(std::string_view path, std::string_view old_text, std::string_view new_text,
                        bool breaks_kept) {
  if (old_text == new_text) return "";
  const std::vector<std::string_view> old_lines = DiffLines(old_text);
  const std::vector<std::string_view> new_lines = DiffLines(new_text);
  std::vector<Group> groups;
  for (size_t i = 0, next_new = 0; i < old_lines.size(); ++i) {
    const size_t count = breaks_kept ? 1 : LinesMadeOf(old_lines[i]);
    const size_t available =
        std::min(count, new_lines.size() - std::min(next_new, new_lines.size()));
    const bool changed = available != 1 || old_lines[i] != new_lines[next_new];
    groups.push_back({i, next_new, available, changed});
    next_new += available;
  }
  std::string out = "--- " + DiffHeaderName("a/" + std::string(path)) + "\n+++ " +
                    DiffHeaderName("b/" + std::string(path)) + "\n";
  for (size_t first = 0; first < groups.size();) {
    while (first < groups.size() && !groups[first].changed) ++first;
    if (first == groups.size()) break;
    // A hunk runs from a change to the last change no more than twice the
    // context after the one before, with the context on each side.
    size_t last = first;
    for (size_t i = first + 1; i < groups.size() && i <= last + 2 * kContext + 1; ++i) {
      if (groups[i].changed) last = i;
    }
    const size_t begin = first - std::min(first, kContext);
    const size_t end = std::min(groups.size(), last + 1 + kContext);
    std::string body;
    size_t new_count = 0;
    for (size_t i = begin; i < end;) {
      if (!groups[i].changed) {
        AddLine(' ', old_lines[groups[i].old_line], body);
        ++new_count;
        ++i;
        continue;
      }
      // A run of changed lines: the old ones, then the new ones, as diff shows them.
      size_t run_end = i;
      while (run_end < end && groups[run_end].changed) ++run_end;
      for (size_t g = i; g < run_end; ++g) AddLine('-', old_lines[groups[g].old_line], body);
      for (size_t g = i; g < run_end; ++g) {
        for (size_t n = 0; n < groups[g].new_count; ++n) {
          AddLine('+', new_lines[groups[g].new_first + n], body);
        }
        new_count += groups[g].new_count;
      }
      i = run_end;
    }
    out += "@@ -" + Range(begin, end - begin) + " +" + Range(groups[begin].new_first, new_count) +
           " @@\n" + body;
    first = end;
  }
  return out;
}

}  // namespace remplacer::cli
