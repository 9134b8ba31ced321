// The matcher's second way: an upper-case copy of the whole text, searched for
// the find text's rarest byte. Used when the find text has no byte whose
// possible forms in the text are known, such as a word wholly in Cyrillic
// letters in UTF-8 or in kanji in Shift_JIS.
#include <algorithm>
#include <cstring>

#include "replace/text/matcher.h"

namespace remplacer {

size_t Matcher::NextCharacterStart(size_t position, size_t end) const {
  const auto* upper = reinterpret_cast<const unsigned char*>(upper_.get());
  return position + code_page_.CharLength(upper + position, end - position);
}

size_t Matcher::CharacterStartFrom(size_t position, size_t search, size_t end) const {
  const auto* upper = reinterpret_cast<const unsigned char*>(upper_.get());
  size_t start = code_page_.StartAtOrBefore(upper, position, search);
  while (start < position) start = NextCharacterStart(start, end);
  return start;
}

size_t Matcher::FindFrom(size_t from, size_t last_start) const {
  const char* upper = upper_.get();
  const size_t length = find_upper_.size();
  const char rare = find_upper_[rare_index_];
  while (from <= last_start) {
    const void* hit = std::memchr(upper + from + rare_index_, rare, last_start + 1 - from);
    if (hit == nullptr) return std::string::npos;
    size_t start = static_cast<size_t>(static_cast<const char*>(hit) - upper) - rare_index_;
    if (std::memcmp(upper + start, find_upper_.data(), length) == 0) return start;
    from = start + 1;
  }
  return std::string::npos;
}

template <bool kWholeWord>
size_t Matcher::RewriteUpperCopy(std::string_view text, bool at_end, MatchSink& out) {
  ExtendUpperCopy(text, at_end);
  const bool single_byte = code_page_.kind() == CodePage::Kind::kSingleByte;
  size_t margin = find_upper_.size();
  // In a text that goes on, so could the character before a match.
  if (!at_end && !single_byte) margin = std::max(margin, CodePage::kMaxCharLength);
  // Whole words: and the character after it must have come whole.
  if (kWholeWord && !at_end)
    margin = find_upper_.size() + (single_byte ? 1 : CodePage::kMaxCharLength);
  Piece piece(text, out, 0, upper_size_, margin);
  if constexpr (kWholeWord) piece.word_anchor = word_reach_;
  for (size_t found; (found = NextUpperMatch(piece)) != std::string::npos;) {
    if (kWholeWord && !WholeWordAt(piece, found)) {
      piece.search = NextCharacterStart(found, upper_size_);  // as from a place that differs
      continue;
    }
    Replace(piece, found);
  }
  const size_t used = KeepUpperTail(piece, at_end);
  if constexpr (kWholeWord) CarryWordBefore(text, used, at_end);
  return used;
}

template size_t Matcher::RewriteUpperCopy<false>(std::string_view, bool, MatchSink&);
template size_t Matcher::RewriteUpperCopy<true>(std::string_view, bool, MatchSink&);

[[gnu::always_inline]] inline void Matcher::ExtendUpperCopy(std::string_view text, bool at_end) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // The copy keeps the text's own character boundaries, whatever the matches do
  // later: only characters whose bytes have all arrived are upper-cased.
  const size_t covered = upper_size_;
  size_t upper_end = text.size();
  if (!at_end && code_page_.kind() != CodePage::Kind::kSingleByte) {
    const size_t whole = text.size() - std::min(text.size(), CodePage::kMaxCharLength);
    upper_end = whole > covered ? code_page_.StartAtOrBefore(bytes, whole, covered) : covered;
    while (upper_end + CodePage::kMaxCharLength <= text.size())
      upper_end += code_page_.CharLength(bytes + upper_end, text.size() - upper_end);
  }
  EnsureUpperCapacity(upper_end);
  if (upper_end > covered) {
    code_page_.ToUpper(bytes + covered, upper_end - covered,
                       reinterpret_cast<unsigned char*>(upper_.get()) + covered);
  }
  upper_size_ = upper_end;
}

void Matcher::EnsureUpperCapacity(size_t size) {
  if (size <= upper_capacity_) return;
  upper_capacity_ = std::max(size, 2 * upper_capacity_);
  auto grown = std::make_unique_for_overwrite<char[]>(upper_capacity_);
  if (upper_size_ > 0) std::memcpy(grown.get(), upper_.get(), upper_size_);
  upper_ = std::move(grown);
}

[[gnu::always_inline]] inline size_t Matcher::NextUpperMatch(Piece& piece) const {
  const bool single_byte = code_page_.kind() == CodePage::Kind::kSingleByte;
  while (piece.searching()) {
    const size_t found = FindFrom(piece.search, piece.last_start);
    if (found == std::string::npos || single_byte) return found;
    const size_t start = CharacterStartFrom(found, piece.search, upper_size_);
    if (start == found) return found;
    piece.search = start;  // inside a character: go on from the next one
  }
  return std::string::npos;
}

[[gnu::always_inline]] inline size_t Matcher::KeepUpperTail(Piece& piece, bool at_end) {
  if (at_end) {
    HandOn(piece, piece.text.size());
    upper_size_ = 0;
    return piece.text.size();
  }
  size_t keep = piece.search;
  if (piece.searching()) {
    keep = code_page_.kind() == CodePage::Kind::kSingleByte
               ? piece.last_start + 1
               : CharacterStartFrom(piece.last_start + 1, piece.search, upper_size_);
  }
  HandOn(piece, keep);
  // Roll the copy of the kept bytes down to the head of upper_.
  if (upper_size_ > keep) std::memmove(upper_.get(), upper_.get() + keep, upper_size_ - keep);
  upper_size_ -= keep;
  return keep;
}

}  // namespace remplacer
