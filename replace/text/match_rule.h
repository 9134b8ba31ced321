#pragma once
// Where a match of the find text may stand.

namespace remplacer {

enum class MatchRule {
  kAnywhere,
  // Only where neither the character before the match nor the one after it is
  // a letter, a digit or "_" of the code page: a line's start and end, and its
  // break, count as neither.
  kWholeWord,
};

}  // namespace remplacer
