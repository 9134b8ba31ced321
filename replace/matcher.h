#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "replace/code_page.h"

namespace remplacer {

// Replaces a text, compared without regard to case, within lines that may come
// in pieces. The line is compared through its upper-case copy: a match is the
// leftmost place, from where the last match ended, at which the upper-case find
// text occurs and which is not inside a multi-byte character. Text taken from
// the replacement is never searched again.
class Matcher {
 public:
  Matcher(std::string_view find, std::string_view replacement, const CodePage& code_page);

  // `piece` continues the current line from the first byte not used by the last
  // call. Appends the rewritten bytes to `out` and returns how many bytes of
  // `piece` it used: all of them when `line_ends`, after which the next call
  // starts a new line. Otherwise the unused tail, where a match may still begin,
  // must come again at the head of the next piece.
  size_t Rewrite(std::string_view piece, bool line_ends, std::string& out);

  // The smallest piece that lets Rewrite make progress in a long line.
  size_t min_piece() const { return find_upper_.size() + 2 * CodePage::kMaxCharLength; }
  uint64_t replacements() const { return replacements_; }

 private:
  size_t NextCharacterStart(size_t position, size_t end) const;

  const CodePage& code_page_;
  std::string find_upper_;
  std::string replacement_;
  std::string line_upper_;  // upper-case copy of the unused bytes of the current line
  uint64_t replacements_ = 0;
};

}  // namespace remplacer
