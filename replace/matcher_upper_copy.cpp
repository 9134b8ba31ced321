// The matcher's second way: an upper-case copy of the whole text, searched for
// the find text's rarest byte. Used when the find text has no byte whose
// possible forms in the text are known, such as a word wholly in Cyrillic
// letters in UTF-8 or in kanji in Shift_JIS.
#include <algorithm>
#include <cstring>

#include "replace/matcher.h"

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

// The first place in [from, last_start] where the upper-case find text occurs
// in the upper-case copy, or npos.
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

size_t Matcher::RewriteUpperCopy(std::string_view text, bool at_end, MatchSink& out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const bool single_byte = code_page_.kind() == CodePage::Kind::kSingleByte;

  // Upper-case every character whose bytes have all arrived; the copy keeps the
  // text's own character boundaries, whatever the matches do later.
  const size_t covered = upper_size_;
  size_t upper_end = text.size();
  if (!at_end && !single_byte) {
    const size_t whole = text.size() - std::min(text.size(), CodePage::kMaxCharLength);
    upper_end = whole > covered ? code_page_.StartAtOrBefore(bytes, whole, covered) : covered;
    while (upper_end + CodePage::kMaxCharLength <= text.size())
      upper_end += code_page_.CharLength(bytes + upper_end, text.size() - upper_end);
  }
  if (upper_end > upper_capacity_) {
    upper_capacity_ = std::max(upper_end, 2 * upper_capacity_);
    auto grown = std::make_unique_for_overwrite<char[]>(upper_capacity_);
    if (upper_size_ > 0) std::memcpy(grown.get(), upper_.get(), upper_size_);
    upper_ = std::move(grown);
  }
  if (upper_end > covered) {
    code_page_.ToUpper(bytes + covered, upper_end - covered,
                       reinterpret_cast<unsigned char*>(upper_.get()) + covered);
  }
  upper_size_ = upper_end;

  // A match may start no later than `last_start`: beyond it, in a text that goes
  // on, the match or the character before it could reach bytes still to come.
  const size_t length = find_upper_.size();
  size_t margin = length;
  if (!at_end && !single_byte) margin = std::max(margin, CodePage::kMaxCharLength);
  const bool can_match = upper_end >= margin;
  const size_t last_start = can_match ? upper_end - margin : 0;

  size_t copied = 0;  // bytes of `text` already handed on
  size_t search = 0;  // a character start, from which the search goes on
  while (can_match && search <= last_start) {
    size_t found = FindFrom(search, last_start);
    if (found == std::string::npos) break;
    if (!single_byte) {
      size_t start = CharacterStartFrom(found, search, upper_end);
      if (start > found) {  // inside a character: go on from the next one
        search = start;
        continue;
      }
    }
    out.Text(text.substr(copied, found - copied));
    out.Replacement(replacement_);
    ++replacements_;
    copied = search = found + length;
  }

  if (at_end) {
    out.Text(text.substr(copied));
    upper_size_ = 0;
    return text.size();
  }
  size_t keep = search;
  if (can_match && keep <= last_start)
    keep = single_byte ? last_start + 1 : CharacterStartFrom(last_start + 1, search, upper_end);
  out.Text(text.substr(copied, keep - copied));
  if (upper_size_ > keep) std::memmove(upper_.get(), upper_.get() + keep, upper_size_ - keep);
  upper_size_ -= keep;
  return keep;
}

}  // namespace remplacer
