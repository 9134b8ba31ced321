#pragma once
// What a rewrite would change, as `diff -u` shows it.

#include <string>
#include <string_view>

namespace remplacer::cli {

// The unified diff (3 lines of context, `--- a/PATH`, `+++ b/PATH`) from
// `old_text` to `new_text`, the file's own bytes before and after a rewrite, or
// "" when they are the same. Lines are cut after each LF, as diff cuts them.
// A rewrite keeps every line, so no search for a common sequence is needed:
// with `breaks_kept` the n-th line becomes the n-th line; otherwise each line
// ends in CR LF afterwards, and an old line holding lone CRs becomes one line
// for each of them and one more.
std::string UnifiedDiff(std::string_view path, std::string_view old_text, std::string_view new_text,
                        bool breaks_kept);

}  // namespace remplacer::cli
