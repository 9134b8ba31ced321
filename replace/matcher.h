#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "replace/code_page.h"
#include "replace/match_sink.h"

namespace remplacer {

// Replaces a text, compared without regard to case. The text is compared
// through its upper-case copy: a match is the leftmost place, from where the
// last match ended, at which the upper-case find text occurs and which is not
// inside a multi-byte character; text taken from the replacement is never
// searched again.
//
// The text may hold many lines and come in pieces: a find text holds no line
// break, so a match never reaches across one, and CR and LF are characters of
// their own in every page, so characters never do either.
class Matcher {
 public:
  Matcher(std::string_view find, std::string_view replacement, const CodePage& code_page);

  // `text` continues the text from the first byte not used by the last call.
  // Hands the rewritten text to `out` and returns how many bytes of `text` it
  // used: all of them when `at_end`. Otherwise the unused tail, where a match may
  // still begin, must come again at the head of the next piece.
  size_t Rewrite(std::string_view text, bool at_end, MatchSink& out);

  // The smallest piece that lets Rewrite make progress.
  size_t min_piece() const { return find_upper_.size() + 2 * CodePage::kMaxCharLength; }
  uint64_t replacements() const { return replacements_; }

 private:
  size_t FindFrom(size_t from, size_t last_start) const;
  size_t NextCharacterStart(size_t position, size_t end) const;
  // The first character start at or after `position`, counting from `search`.
  size_t CharacterStartFrom(size_t position, size_t search, size_t end) const;

  const CodePage& code_page_;
  std::string find_upper_;
  std::string replacement_;
  bool never_matches_;     // empty, or holding a line break that no line holds
  size_t rare_index_ = 0;  // the byte of the find text the search looks for first
  // Upper-case copy of the unused text; grown by hand, since every byte is
  // written before it is read and zero-filling it would cost a pass.
  std::unique_ptr<char[]> upper_;
  size_t upper_size_ = 0;
  size_t upper_capacity_ = 0;
  uint64_t replacements_ = 0;
};

}  // namespace remplacer
