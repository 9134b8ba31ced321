#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "replace/candidate_filter.h"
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
//
// Two parsings of the text into characters are at play. The text's own
// characters, counted from its start, are what is upper-cased. Where a match
// may start is counted from the end of the last match, over the upper-case
// copy; the two agree until a match ends inside one of the text's own
// characters, which odd find texts allow, and agree again once both land on
// one boundary.
class Matcher {
 public:
  Matcher(std::string_view find, std::string_view replacement, const CodePage& code_page);

  // `text` continues the text from the first byte not used by the last call.
  // Hands the rewritten text to `out` and returns how many bytes of `text` it
  // used: all of them when `at_end`. Otherwise the unused tail, where a match may
  // still begin, must come again at the head of the next piece.
  size_t Rewrite(std::string_view text, bool at_end, MatchSink& out);

  // The smallest piece that lets Rewrite make progress.
  size_t min_piece() const { return find_upper_.size() + 3 * CodePage::kMaxCharLength; }
  uint64_t replacements() const { return replacements_; }

 private:
  // --- Searching the text's own bytes, the usual way -------------------------
  void BuildByteTables();
  void ChooseFilter();
  size_t RewriteOwnBytes(std::string_view text, bool at_end, MatchSink& out);
  // The first start of the text's own characters at or after `position`;
  // `anchor`, one at or before it, moves up to one at or before `position`.
  size_t OwnStartFrom(const unsigned char* text, size_t size, size_t position,
                      size_t& anchor) const;
  // Moves `own`, a start of the text's own characters, to the start of the one
  // that holds `position`.
  void OwnStartHolding(const unsigned char* text, size_t size, size_t position, size_t& own) const;
  // Whether the upper-case copy of the text from `at`, a start of the text's
  // own characters, begins with the find text.
  bool FindTextAt(const unsigned char* text, size_t size, size_t at);
  // Upper-cases the text's own characters from `own` to `end` into window_.
  const unsigned char* UpperWindow(const unsigned char* text, size_t own, size_t end);

  // --- Searching an upper-case copy, for find texts without a byte to filter on
  size_t RewriteUpperCopy(std::string_view text, bool at_end, MatchSink& out);
  size_t FindFrom(size_t from, size_t last_start) const;
  size_t NextCharacterStart(size_t position, size_t end) const;
  // The first character start at or after `position`, counting from `search`.
  size_t CharacterStartFrom(size_t position, size_t search, size_t end) const;

  const CodePage& code_page_;
  std::string find_upper_;
  std::string replacement_;
  bool never_matches_;  // empty, or holding a line break that no line holds
  uint64_t replacements_ = 0;

  // Searching the text's own bytes; set up on the first piece that needs it.
  static constexpr size_t kShortText = 4096;
  bool filter_chosen_ = false;
  std::optional<CandidateFilter> filter_;
  // Each byte of the find text is a character of its own, one byte long, so a
  // place is compared byte by byte through upper_single_.
  bool bytewise_ = false;
  // The find text's last character starts here; the text's character there ends
  // with the find text, unless it may be longer (a lone first byte of a pair).
  size_t last_character_ = 0;
  bool ends_on_boundary_ = false;
  // Filled when the filter is set up: one-byte texts need neither.
  std::array<unsigned char, 256> upper_single_;  // each byte upper-cased as a character
  std::array<bool, 256> lead_;                   // double-byte pages: first bytes of pairs
  std::string window_;  // the upper-case copy of the characters around one place
  // Bytes at the head of the next piece that the last call already handed on;
  // the search goes on after them, inside a character that starts the piece.
  size_t skip_ = 0;

  // Searching an upper-case copy.
  size_t rare_index_ = 0;  // the byte of the find text the search looks for first
  // Upper-case copy of the unused text; grown by hand, since every byte is
  // written before it is read and zero-filling it would cost a pass.
  std::unique_ptr<char[]> upper_;
  size_t upper_size_ = 0;
  size_t upper_capacity_ = 0;
};

}  // namespace remplacer
