#pragma once

// Finds a word in any case in a text that comes in pieces, and rewrites it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "replace/encoding/code_page.h"
#include "replace/text/candidate_filter.h"
#include "replace/text/match_rule.h"
#include "replace/text/match_sink.h"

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
//
// Under MatchRule::kWholeWord a place where the find text occurs is a match
// only if the text's own characters that hold the byte before it and the byte
// after it are no word characters; otherwise the search goes on one character
// further, as from any place that does not match. Those characters may lie in
// an earlier piece, already handed on, or reach into the next one.
//
// Example:
//   Matcher matcher("extern", "EXTERNE", CodePage::Windows1252());
//   StringSink sink(result);
//   size_t used = matcher.Rewrite(first_block, /*at_end=*/false, sink);
//   // The unused tail of `first_block` opens the next piece:
//   std::string next = std::string(first_block.substr(used)) + second_block;
//   matcher.Rewrite(next, /*at_end=*/true, sink);
//   // `result` now holds both blocks rewritten; matcher.replacements() counts them.
class Matcher {
 public:
  Matcher(std::string_view find, std::string_view replacement, const CodePage& code_page,
          MatchRule rule = MatchRule::kAnywhere);

  // `text` continues the text from the first byte not used by the last call.
  // Hands the rewritten text to `out` and returns how many bytes of `text` it
  // used: all of them when `at_end`. Otherwise the unused tail, where a match may
  // still begin, must come again at the head of the next piece.
  size_t Rewrite(std::string_view text, bool at_end, MatchSink& out);

  // The smallest piece that lets Rewrite make progress.
  size_t min_piece() const { return find_upper_.size() + 3 * CodePage::kMaxCharLength; }
  uint64_t replacements() const { return replacements_; }

 private:
  // One call's way through its piece of text. Throughout: copied <= search, and
  // every match before `search` has been handed on.
  struct Piece {
    Piece(std::string_view piece_text, MatchSink& sink, size_t start, size_t searchable,
          size_t margin)
        : text(piece_text),
          out(sink),
          copied(start),
          search(start),
          can_match(searchable >= margin),
          last_start(can_match ? searchable - margin : 0) {}
    // Whether a match may still start at `search` or after it.
    bool searching() const { return can_match && search <= last_start; }

    std::string_view text;
    MatchSink& out;
    size_t copied;  // bytes of `text` already handed on
    size_t search;  // where a match may start: a character start counted from the last match
    // A match may start no later than `last_start`, `margin` bytes before the end
    // of what may be searched: beyond it, in a text that goes on, the characters
    // that decide it could reach bytes still to come.
    bool can_match;
    size_t last_start;
    // Searching the text's own bytes only: the start of the text's own character
    // that holds `search`, and one at or before every place still asked about.
    size_t own = 0;
    size_t anchor = 0;
    // Whole words: a start of the text's own characters at or before every
    // place still asked about, for finding the character before a match.
    size_t word_anchor = 0;
  };

  // The steps below are forced inline into the function that runs them: in text
  // dense with matches, or a line given whole, a call costs, and a Piece whose
  // address, or a member's, escapes to one is reloaded from memory after every
  // call to `out`.

  // --- Emitting text: each leaves `copied` at the end of what it handed on ----
  // Hands on text[copied, end).
  [[gnu::always_inline]] static void HandOn(Piece& piece, size_t end) {
    if (end > piece.copied) piece.out.Text(piece.text.substr(piece.copied, end - piece.copied));
    piece.copied = end;
  }
  // Hands on the text before the match at `found`, then the replacement; the
  // search goes on behind the match.
  [[gnu::always_inline]] void Replace(Piece& piece, size_t found) {
    HandOn(piece, found);
    piece.out.Replacement(replacement_);
    ++replacements_;
    piece.copied = piece.search = found + find_upper_.size();
  }

  // Rewrite, under the match rule that the argument tells.
  template <bool kWholeWord>
  size_t RewriteBy(std::string_view text, bool at_end, MatchSink& out);

  // --- Searching the text's own bytes, the usual way -------------------------
  // Sets the filter up on the first piece that needs it.
  void SetUpFilterOnce();
  void BuildByteTables();
  void ChooseFilter();
  // The places of the find text where the bytes a match may hold can be told,
  // rarest first, and a UTF-8 place that asks for a byte of 128 or more, if
  // any. Also notes how the find text falls into characters (bytewise_,
  // last_character_, ends_on_boundary_).
  struct KnownPlaces {
    std::vector<size_t> offsets;
    std::optional<size_t> high;
  };
  KnownPlaces FindKnownPlaces();
  // The bytes a match may hold at `offset`, one of those places, if they make
  // a class.
  std::optional<ByteClass> BytesAllowedAt(size_t offset) const;
  template <bool kWholeWord>
  size_t RewriteOwnBytes(std::string_view text, bool at_end, MatchSink& out);
  // Finding the next match where both parsings agree. Before: own == search.
  // Gives the first match in [search, last_start], or npos; `anchor` moves on
  // but stays at or before it.
  template <bool kWholeWord>
  size_t NextOwnMatch(Piece& piece);
  // After a match at `found` has been replaced: moves `own` to the start of the
  // text's own character that holds the new `search`.
  void OwnStartAfterMatch(Piece& piece, size_t found) const;
  // Finding a match inside one of the text's own characters. Before: own <
  // search. After: `search` has moved on by one character of the upper-case
  // copy, or past a match it replaced there, and `own` holds it again.
  template <bool kWholeWord>
  void SearchInsideCharacter(Piece& piece);
  // Keeping the tail: hands on what no later match can reach and returns its
  // length, the bytes used (all when `at_end`). A search left inside a character
  // resumes there: the character opens the next piece, and skip_ steps over
  // the bytes of it already handed on.
  size_t KeepOwnTail(Piece& piece, bool at_end);
  // The first start of the text's own characters at or after `position`;
  // `anchor`, one at or before it, moves up to one at or before `position`.
  size_t OwnStartFrom(const unsigned char* text, size_t size, size_t position,
                      size_t& anchor) const;
  // The start of the text's own character that holds `position`, walking from
  // `own`, a start of them at or before it.
  size_t OwnStartHolding(const unsigned char* text, size_t size, size_t position, size_t own) const;
  // Whether the upper-case copy of the text from `at`, a start of the text's
  // own characters, begins with the find text.
  bool FindTextAt(const unsigned char* text, size_t size, size_t at);
  // Upper-cases the text's own characters from `own` to `end` into window_.
  const unsigned char* UpperWindow(const unsigned char* text, size_t own, size_t end);

  // --- Searching an upper-case copy, for find texts without a byte to filter on
  template <bool kWholeWord>
  size_t RewriteUpperCopy(std::string_view text, bool at_end, MatchSink& out);
  // Extending the upper-case copy. Before: upper_ holds the copy of the first
  // upper_size_ bytes of `text`, carried over. After: it holds the copy of every
  // character of `text` whose bytes have all arrived, all of them when `at_end`.
  void ExtendUpperCopy(std::string_view text, bool at_end);
  // Makes room for `size` bytes in upper_, keeping the first upper_size_.
  void EnsureUpperCapacity(size_t size);
  // Finding the next match: the first in [search, last_start] that starts a
  // character of the copy, or npos. `search` stays a character start and moves
  // past the places inside characters that it skipped.
  size_t NextUpperMatch(Piece& piece) const;
  // The first place in [from, last_start] where the upper-case find text occurs
  // in the copy, character start or not; or npos.
  size_t FindFrom(size_t from, size_t last_start) const;
  size_t NextCharacterStart(size_t position, size_t end) const;
  // The first character start at or after `position`, counting from `search`.
  size_t CharacterStartFrom(size_t position, size_t search, size_t end) const;
  // Keeping the tail: hands on what no later match can reach and returns its
  // length, the bytes used (all when `at_end`); the copy of the rest moves to
  // the head of upper_, to be extended by the next piece.
  size_t KeepUpperTail(Piece& piece, bool at_end);

  // --- Whole words: the characters beside a place where the find text occurs -
  // What is known of one: a word character, none, or nothing yet, until the
  // text's characters are walked to it.
  enum class Neighbour : uint8_t { kNoWord, kWord, kWalk };
  // Whether the find text at `found` has no word character before or after it.
  [[gnu::always_inline]] bool WholeWordAt(Piece& piece, size_t found) const {
    const auto* text = reinterpret_cast<const unsigned char*>(piece.text.data());
    const size_t size = piece.text.size();
    // Most neighbours are characters of one byte, told at a glance; the others
    // are found by walking the text's characters.
    const size_t end = found + find_upper_.size();
    const Neighbour before = found == 0 ? word_before_ : OneByteWord(text, found - 1);
    if (before == Neighbour::kWord) return false;
    const Neighbour after = end == size ? Neighbour::kNoWord : OneByteWord(text, end);
    if (after == Neighbour::kWord) return false;
    if (before == Neighbour::kNoWord && after == Neighbour::kNoWord) return true;
    size_t anchor = piece.word_anchor;  // a copy, so that the Piece stays in registers
    const bool whole = WholeWordAt(text, size, found, anchor);
    piece.word_anchor = anchor;
    return whole;
  }
  // Whether the byte at `at` is a character of one byte and a word's or not, or
  // kWalk when that takes a walk. It is one when it is a character wherever it
  // stands, or in a double-byte page when it is no first byte of a pair and
  // follows another such byte, which ends a character.
  [[gnu::always_inline]] Neighbour OneByteWord(const unsigned char* text, size_t at) const {
    // (No byte that is a character wherever it stands can be part of the one
    // that opens the piece, before word_reach_.)
    const OneByteCharacter byte = one_byte_character_[text[at]];
    const bool one_byte =
        byte.alone || (code_page_.kind() == CodePage::Kind::kDoubleByte && at > word_reach_ &&
                       !lead_[text[at]] && !lead_[text[at - 1]]);
    return one_byte ? byte.word : Neighbour::kWalk;
  }
  // The same on the piece's bytes; `anchor`, a start of the text's own
  // characters at or before found - 1 (or the piece's first one), moves up to
  // the one that holds found - 1.
  bool WholeWordAt(const unsigned char* text, size_t size, size_t found, size_t& anchor) const;
  // Whether the text's own character that holds `position` is a word
  // character; `anchor` as above, at or before `position`.
  bool WordCharacterAt(const unsigned char* text, size_t size, size_t position,
                       size_t& anchor) const;
  // Tells the next piece, which starts `used` bytes into this one, of the
  // character before it; a new text has none.
  void CarryWordBefore(std::string_view text, size_t used, bool at_end);

  const CodePage& code_page_;
  std::string find_upper_;     // the find text upper-cased: as long as the find text
  std::string replacement_;    // handed on as given, for every match
  bool never_matches_;         // empty, or holding a line break that no line holds
  const bool whole_word_;      // MatchRule::kWholeWord
  uint64_t replacements_ = 0;  // matches replaced, over every call so far

  // Searching the text's own bytes; set up on the first piece that needs it.
  static constexpr size_t kShortText = 4096;
  bool filter_chosen_ = false;  // true once the fields below are set up
  // Gives every place where a match may start, and few others; none when the
  // find text has no byte whose forms in the text are known.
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
  // The upper-case copy of the characters around one place; long enough for the
  // find text and the characters that may cut into it at either end.
  std::string window_;
  // Bytes at the head of the next piece that the last call already handed on;
  // the search goes on after them, inside a character that starts the piece.
  // Zero between texts.
  size_t skip_ = 0;

  // Searching an upper-case copy.
  size_t rare_index_ = 0;  // the byte of the find text the search looks for first
  // Upper-case copy of the unused text, upper_size_ bytes of upper_capacity_;
  // empty between texts. Grown by hand, since every byte is written before it is
  // read and zero-filling it would cost a pass.
  std::unique_ptr<char[]> upper_;
  size_t upper_size_ = 0;
  size_t upper_capacity_ = 0;

  // Whole words: whether the text's own character that holds the byte before
  // the next piece is a word character (kWord or kNoWord), and how many bytes
  // of the next piece it holds too (an upper-case copy may stop inside one).
  // The piece's own characters start again there.
  Neighbour word_before_ = Neighbour::kNoWord;
  size_t word_reach_ = 0;
  // Each byte as a character of one byte.
  struct OneByteCharacter {
    // It is a character wherever it stands: any byte of a one-byte page, ASCII
    // in UTF-8, CR and LF in a double-byte page.
    bool alone;
    Neighbour word;  // kWord or kNoWord
  };
  std::array<OneByteCharacter, 256> one_byte_character_;
};

}  // namespace remplacer
