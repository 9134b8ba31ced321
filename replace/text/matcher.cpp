#include "replace/text/matcher.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace remplacer {
namespace {

// How common a byte of upper-case text is, roughly: the search looks first for
// the rarest bytes of the find text, so that it stops as seldom as possible.
int Commonness(unsigned char byte) {
  static constexpr std::string_view kByFrequency = " ETAOINSRHLDCUMFPGWYBV,.\t_()*;K0/1-=XJQZ";
  // Lead bytes of two-byte characters recur all through accented text; the
  // continuation bytes that tell the letters apart are rarer.
  if (byte >= 0xC0) return 10;
  size_t rank = kByFrequency.find(static_cast<char>(byte));
  return rank == std::string_view::npos ? 0 : static_cast<int>(kByFrequency.size() - rank);
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

Matcher::Matcher(std::string_view find, std::string_view replacement, const CodePage& code_page,
                 MatchRule rule)
    : code_page_(code_page),
      find_upper_(code_page.ToUpper(find)),
      replacement_(replacement),
      never_matches_(find.empty() || find.find_first_of("\r\n") != std::string_view::npos),
      whole_word_(rule == MatchRule::kWholeWord) {
  if (whole_word_) {
    // Both ways of searching walk the text's own characters to the one before
    // a match: they need the lead bytes from the start.
    BuildByteTables();
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      const bool alone = code_page.kind() == CodePage::Kind::kSingleByte ||
                         (code_page.kind() == CodePage::Kind::kUtf8 && byte < 0x80) ||
                         byte == '\r' || byte == '\n';
      one_byte_character_[b] = {
          alone, code_page.IsWordCharacter(&byte, 1) ? Neighbour::kWord : Neighbour::kNoWord};
    }
  }
  for (size_t i = 1; i < find_upper_.size(); ++i) {
    if (Commonness(static_cast<unsigned char>(find_upper_[i])) <
        Commonness(static_cast<unsigned char>(find_upper_[rare_index_])))
      rare_index_ = i;
  }
}

size_t Matcher::Rewrite(std::string_view text, bool at_end, MatchSink& out) {
  if (never_matches_) {
    out.Text(text);
    return text.size();
  }
  // Whole words take their own instances of the steps, so that the usual
  // search keeps its code as it is.
  return whole_word_ ? RewriteBy<true>(text, at_end, out) : RewriteBy<false>(text, at_end, out);
}

template <bool kWholeWord>
size_t Matcher::RewriteBy(std::string_view text, bool at_end, MatchSink& out) {
  // A short text given whole, such as one line, is upper-cased whole in less
  // time than the filter takes to set up; nothing is carried over to choose by.
  const bool carried = skip_ > 0 || upper_size_ > 0;
  if (at_end && !carried && text.size() < kShortText)
    return RewriteUpperCopy<kWholeWord>(text, at_end, out);
  SetUpFilterOnce();
  return filter_ ? RewriteOwnBytes<kWholeWord>(text, at_end, out)
                 : RewriteUpperCopy<kWholeWord>(text, at_end, out);
}

void Matcher::SetUpFilterOnce() {
  if (filter_chosen_) return;
  filter_chosen_ = true;
  if (!whole_word_) BuildByteTables();  // otherwise built already
  ChooseFilter();
  if (filter_) window_.resize(find_upper_.size() + 3 * CodePage::kMaxCharLength);
}

void Matcher::BuildByteTables() {
  if (code_page_.kind() != CodePage::Kind::kDoubleByte) {
    lead_.fill(false);
    // Here no two bytes in a row of 0..255 make one character: one call does all.
    unsigned char every_byte[256];
    for (int byte = 0; byte < 256; ++byte) every_byte[byte] = static_cast<unsigned char>(byte);
    code_page_.ToUpper(every_byte, 256, upper_single_.data());
    return;
  }
  for (int byte = 0; byte < 256; ++byte) {
    const unsigned char pair[2] = {static_cast<unsigned char>(byte), 'A'};
    lead_[byte] = code_page_.CharLength(pair, 2) == 2;
    code_page_.ToUpper(pair, 1, &upper_single_[byte]);
  }
}

// The filter looks at two places of the find text, each with the set of bytes
// the text may hold there in a match: those whose upper-case form is the find
// text's byte. A match starts where the text's own characters do, so from there
// on the text falls into characters as the find text does, each upper-casing to
// the find text's. The set is known for a byte that is a character of its own,
// and in UTF-8 for the second byte of a two-byte character, the accented
// letters of most languages; other places of a UTF-8 find text still ask for a
// byte of 128 or more, and those of a double-byte page are left out.
void Matcher::ChooseFilter() {
  const KnownPlaces places = FindKnownPlaces();
  struct Place {
    size_t offset;
    ByteClass byte_class;
  };
  std::vector<Place> rarest;  // the two rarest places whose set makes a class
  for (size_t offset : places.offsets) {
    if (auto byte_class = BytesAllowedAt(offset)) rarest.push_back({offset, *byte_class});
    if (rarest.size() == 2) break;
  }
  if (rarest.empty()) return;  // nothing known to look for: search an upper-case copy
  if (rarest.size() == 1) {
    rarest.push_back(places.high ? Place{*places.high, ByteClass::High()} : rarest[0]);
  }
  filter_.emplace(rarest[0].offset, rarest[0].byte_class, rarest[1].offset, rarest[1].byte_class);
}

Matcher::KnownPlaces Matcher::FindKnownPlaces() {
  const auto* find = Bytes(find_upper_);
  const size_t length = find_upper_.size();
  const CodePage::Kind kind = code_page_.kind();
  KnownPlaces places;
  bytewise_ = true;
  for (size_t j = 0; j < length;) {
    const size_t char_length =
        kind == CodePage::Kind::kSingleByte ? 1 : code_page_.CharLength(find + j, length - j);
    const bool own_byte =
        char_length == 1 && !lead_[find[j]] && (kind != CodePage::Kind::kUtf8 || find[j] < 0x80);
    bytewise_ = bytewise_ && own_byte;
    last_character_ = j;
    ends_on_boundary_ = own_byte || (char_length > 1 && kind != CodePage::Kind::kSingleByte);
    if (own_byte) {
      places.offsets.push_back(j);
    } else if (kind == CodePage::Kind::kUtf8) {
      if (char_length == 2) places.offsets.push_back(j + 1);
      if (!places.high) places.high = j;
    }
    j += char_length;
  }
  std::stable_sort(places.offsets.begin(), places.offsets.end(), [find](size_t a, size_t b) {
    return Commonness(find[a]) < Commonness(find[b]);
  });
  return places;
}

std::optional<ByteClass> Matcher::BytesAllowedAt(size_t offset) const {
  const auto* find = Bytes(find_upper_);
  const bool utf8 = code_page_.kind() == CodePage::Kind::kUtf8;
  bool members[256] = {};
  if (utf8 && find[offset] >= 0x80) {
    // The second byte of a two-byte character: try them all.
    for (unsigned lead = 0xC2; lead < 0xE0; ++lead) {
      for (unsigned second = 0x80; second < 0xC0; ++second) {
        const unsigned char pair[2] = {static_cast<unsigned char>(lead),
                                       static_cast<unsigned char>(second)};
        unsigned char upper[2];
        code_page_.ToUpper(pair, 2, upper);
        if (upper[0] == find[offset - 1] && upper[1] == find[offset]) members[second] = true;
      }
    }
  } else {
    for (int b = 0; b < 256; ++b) {
      members[b] = upper_single_[b] == find[offset] && !lead_[b] && (!utf8 || b < 0x80);
    }
  }
  return ByteClass::Of(members);
}

size_t Matcher::OwnStartFrom(const unsigned char* text, size_t size, size_t position,
                             size_t& anchor) const {
  size_t start = position;
  switch (code_page_.kind()) {
    case CodePage::Kind::kSingleByte:
      return position;
    case CodePage::Kind::kUtf8:
      // A byte that is not a continuation byte starts a character, within three back.
      start = code_page_.StartAtOrBefore(text, position, anchor);
      break;
    case CodePage::Kind::kDoubleByte: {
      // Before a run of first bytes of pairs, a byte that is none ends a character
      // (a one-byte one, or the second byte of a pair); the run then pairs off
      // from its start, so the parity of its length tells where `position` stands.
      size_t run_start = position;
      while (run_start > anchor && lead_[text[run_start - 1]]) --run_start;
      start = position - ((position - run_start) & 1);
      break;
    }
  }
  // Invariant: `start` is a character start at or before `position`.
  while (start < position) {
    anchor = start;
    start += code_page_.CharLength(text + start, size - start);
  }
  if (start == position) anchor = position;
  return start;
}

size_t Matcher::OwnStartHolding(const unsigned char* text, size_t size, size_t position,
                                size_t own) const {
  for (;;) {
    const size_t next = own + code_page_.CharLength(text + own, size - own);
    if (next > position) return own;
    own = next;
  }
}

const unsigned char* Matcher::UpperWindow(const unsigned char* text, size_t own, size_t end) {
  auto* window = reinterpret_cast<unsigned char*>(window_.data());
  code_page_.ToUpper(text + own, end - own, window);
  return window;
}

bool Matcher::FindTextAt(const unsigned char* text, size_t size, size_t at) {
  const size_t length = find_upper_.size();
  if (bytewise_) {
    for (size_t i = 0; i < length; ++i) {
      if (upper_single_[text[at + i]] != static_cast<unsigned char>(find_upper_[i])) return false;
    }
    return true;
  }
  // The character that holds the last byte ends at most three bytes further on.
  const size_t end = std::min(size, at + length + CodePage::kMaxCharLength - 1);
  return std::memcmp(UpperWindow(text, at, end), find_upper_.data(), length) == 0;
}

template <bool kWholeWord>
size_t Matcher::RewriteOwnBytes(std::string_view text, bool at_end, MatchSink& out) {
  const size_t length = find_upper_.size();
  const bool single_byte = code_page_.kind() == CodePage::Kind::kSingleByte;
  size_t margin = at_end || single_byte ? length : length + 2 * CodePage::kMaxCharLength;
  // Whole words: the byte after a match, in a text that goes on, must have come.
  if (kWholeWord && !at_end && single_byte) margin = length + 1;
  Piece piece(text, out, skip_, text.size(), margin);
  skip_ = 0;
  if constexpr (kWholeWord) piece.word_anchor = word_reach_;
  while (piece.searching()) {
    if (piece.own != piece.search) {
      SearchInsideCharacter<kWholeWord>(piece);
      continue;
    }
    const size_t found = NextOwnMatch<kWholeWord>(piece);
    if (found == CandidateFilter::npos) break;
    Replace(piece, found);
    OwnStartAfterMatch(piece, found);
  }
  const size_t used = KeepOwnTail(piece, at_end);
  if constexpr (kWholeWord) CarryWordBefore(text, used, at_end);
  return used;
}

// Both parsings agree at `search`, and so they do all the way on: the places the
// filter gives are tried where the text's own characters start.
template <bool kWholeWord>
[[gnu::always_inline]] inline size_t Matcher::NextOwnMatch(Piece& piece) {
  const unsigned char* bytes = Bytes(piece.text);
  const size_t size = piece.text.size();
  // Where each byte of the find text is a character of its own in the text too,
  // a place that compares equal starts a character.
  const bool equal_starts_character = bytewise_ && code_page_.kind() != CodePage::Kind::kDoubleByte;
  // A copy: its address goes to OwnStartFrom, and a Piece's must not, or the
  // Piece leaves the registers.
  size_t anchor = piece.search;
  size_t scan = piece.search;  // no match starts in [search, scan)
  size_t found;
  while ((found = filter_->Next(bytes, scan, piece.last_start)) != CandidateFilter::npos) {
    if (bytewise_) {
      if (!FindTextAt(bytes, size, found)) {
        scan = found + 1;
        continue;
      }
      if (equal_starts_character) {
        if (!kWholeWord || WholeWordAt(piece, found)) break;
        scan = found + 1;
        continue;
      }
    }
    const size_t start = OwnStartFrom(bytes, size, found, anchor);
    if (start == found && (bytewise_ || FindTextAt(bytes, size, found)) &&
        (!kWholeWord || WholeWordAt(piece, found)))
      break;
    scan = start > found ? start : found + 1;
  }
  piece.anchor = anchor;
  return found;
}

[[gnu::always_inline]] inline void Matcher::OwnStartAfterMatch(Piece& piece, size_t found) const {
  // The text's characters are the find text's up to its last one.
  if (ends_on_boundary_) {
    piece.own = piece.search;
    return;
  }
  piece.own =
      OwnStartHolding(Bytes(piece.text), piece.text.size(), piece.search, found + last_character_);
}

// Walks the upper-case copy one character at a time until both parsings meet
// again.
template <bool kWholeWord>
[[gnu::always_inline]] inline void Matcher::SearchInsideCharacter(Piece& piece) {
  const unsigned char* bytes = Bytes(piece.text);
  const size_t size = piece.text.size();
  const size_t length = find_upper_.size();
  const size_t end = std::min(size, piece.search + length + 2 * CodePage::kMaxCharLength);
  const unsigned char* upper = UpperWindow(bytes, piece.own, end) + (piece.search - piece.own);
  if (std::memcmp(upper, find_upper_.data(), length) == 0 &&
      (!kWholeWord || WholeWordAt(piece, piece.search))) {
    Replace(piece, piece.search);
  } else {
    piece.search += code_page_.CharLength(upper, end - piece.search);
  }
  piece.own = OwnStartHolding(bytes, size, piece.search, piece.own);
  piece.anchor = piece.own;
}

[[gnu::always_inline]] inline size_t Matcher::KeepOwnTail(Piece& piece, bool at_end) {
  const size_t size = piece.text.size();
  if (at_end) {
    HandOn(piece, size);
    return size;
  }
  if (piece.own != piece.search) {
    // The next piece starts at the character that holds `search`, so that it is
    // upper-cased whole; the bytes of it already handed on are skipped there.
    HandOn(piece, piece.search);
    skip_ = piece.search - piece.own;
    return piece.own;
  }
  size_t keep = piece.search;
  if (piece.searching()) {
    size_t anchor = piece.anchor;  // a copy, as in NextOwnMatch
    keep = OwnStartFrom(Bytes(piece.text), size, piece.last_start + 1, anchor);
  }
  HandOn(piece, keep);
  return keep;
}

bool Matcher::WordCharacterAt(const unsigned char* text, size_t size, size_t position,
                              size_t& anchor) const {
  if (position < word_reach_) {  // the character that opens the piece
    return word_before_ == Neighbour::kWord;
  }
  const size_t next = OwnStartFrom(text, size, position, anchor);
  const size_t start = next == position ? position : anchor;
  return code_page_.IsWordCharacter(text + start,
                                    code_page_.CharLength(text + start, size - start));
}

bool Matcher::WholeWordAt(const unsigned char* text, size_t size, size_t found,
                          size_t& anchor) const {
  if (found == 0 ? word_before_ == Neighbour::kWord
                 : WordCharacterAt(text, size, found - 1, anchor)) {
    return false;
  }
  const size_t end = found + find_upper_.size();
  if (end == size) return true;  // the margins keep a match this far only at the text's end
  // The next place asked about may start before `end`: `anchor` must stay before it.
  size_t after = anchor;
  return !WordCharacterAt(text, size, end, after);
}

void Matcher::CarryWordBefore(std::string_view text, size_t used, bool at_end) {
  if (at_end) {
    word_before_ = Neighbour::kNoWord;
    word_reach_ = 0;
    return;
  }
  if (used <= word_reach_) {  // the same character is still before the next piece
    word_reach_ -= used;
    return;
  }
  const auto* bytes = Bytes(text);
  size_t anchor = word_reach_;
  const size_t next = OwnStartFrom(bytes, text.size(), used - 1, anchor);
  const size_t start = next == used - 1 ? used - 1 : anchor;
  const size_t length = code_page_.CharLength(bytes + start, text.size() - start);
  word_before_ =
      code_page_.IsWordCharacter(bytes + start, length) ? Neighbour::kWord : Neighbour::kNoWord;
  word_reach_ = start + length - used;
}

}  // namespace remplacer
