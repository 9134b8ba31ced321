#include "replace/matcher.h"

#include <cstring>

namespace remplacer {

Matcher::Matcher(std::string_view find, std::string_view replacement, const CodePage& code_page)
    : code_page_(code_page), find_upper_(code_page.ToUpper(find)), replacement_(replacement) {}

size_t Matcher::NextCharacterStart(size_t position, size_t end) const {
  const auto* upper = reinterpret_cast<const unsigned char*>(line_upper_.data());
  return position + code_page_.CharLength(upper + position, end - position);
}

size_t Matcher::Rewrite(std::string_view piece, bool line_ends, std::string& out) {
  const size_t find_length = find_upper_.size();
  if (find_length == 0) {
    out.append(piece);
    return piece.size();
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  const bool single_byte = code_page_.kind() == CodePage::Kind::kSingleByte;

  // Upper-case every character whose bytes have all arrived; the copy keeps the
  // line's own character boundaries, whatever the matches do later.
  size_t covered = line_upper_.size();
  size_t upper_end = piece.size();
  if (!line_ends && !single_byte) {
    upper_end = covered;
    while (upper_end + CodePage::kMaxCharLength <= piece.size())
      upper_end += code_page_.CharLength(bytes + upper_end, piece.size() - upper_end);
  }
  if (upper_end > covered) {
    line_upper_.resize(upper_end);
    code_page_.ToUpper(bytes + covered, upper_end - covered,
                       reinterpret_cast<unsigned char*>(line_upper_.data()) + covered);
  }

  // A match may start no later than `last_start`: beyond it, in a line that goes
  // on, the match or the character before it could reach bytes still to come.
  size_t margin = find_length;
  if (!line_ends && !single_byte) margin = std::max(margin, CodePage::kMaxCharLength);
  const bool can_match = upper_end >= margin;
  const size_t last_start = can_match ? upper_end - margin : 0;

  size_t copied = 0;  // bytes of `piece` already in `out`
  size_t search = 0;  // a character start, from which the search goes on
  while (can_match && search <= last_start) {
    const void* hit = memmem(line_upper_.data() + search, last_start + find_length - search,
                             find_upper_.data(), find_length);
    if (hit == nullptr) break;
    size_t found = static_cast<size_t>(static_cast<const char*>(hit) - line_upper_.data());
    if (!single_byte) {
      size_t start = search;
      while (start < found) start = NextCharacterStart(start, upper_end);
      if (start > found) {  // inside a character: go on from the next one
        search = start;
        continue;
      }
    }
    out.append(piece.data() + copied, found - copied);
    out.append(replacement_);
    ++replacements_;
    copied = search = found + find_length;
  }

  if (line_ends) {
    out.append(piece.data() + copied, piece.size() - copied);
    line_upper_.clear();
    return piece.size();
  }
  size_t keep = search;
  while (can_match && keep <= last_start)
    keep = single_byte ? last_start + 1 : NextCharacterStart(keep, upper_end);
  out.append(piece.data() + copied, keep - copied);
  line_upper_.erase(0, keep);
  return keep;
}

}  // namespace remplacer
