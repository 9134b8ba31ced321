#pragma once

// Finds, with SSE2 or AVX2, the places where a match of a find text may start.

#include <cstddef>
#include <optional>

namespace remplacer {

// The bytes that may stand at one place of a match, as at most two patterns: a
// byte belongs when (byte | or_mask) == value for one of them. 'x' and 'X' make
// one pattern (or_mask 0x20, value 'x'); any set of one byte, or of two bytes
// one bit apart, does too.
class ByteClass {
 public:
  struct Pattern {
    unsigned char or_mask;
    unsigned char value;
  };

  // The class of the bytes marked in `members`, or none if it takes more than
  // two patterns.
  static std::optional<ByteClass> Of(const bool (&members)[256]);
  // Every byte of 128 or more.
  static ByteClass High() { return ByteClass({0x7F, 0xFF}, {0x7F, 0xFF}); }

  bool Contains(unsigned char byte) const {
    return (byte | first_.or_mask) == first_.value || (byte | second_.or_mask) == second_.value;
  }
  const Pattern& first() const { return first_; }
  const Pattern& second() const { return second_; }
  bool single_pattern() const {
    return first_.or_mask == second_.or_mask && first_.value == second_.value;
  }

 private:
  ByteClass(Pattern first, Pattern second) : first_(first), second_(second) {}
  Pattern first_;
  Pattern second_;
};

// Finds, on the text's own bytes, the places where a match may start: those
// with a byte of one class at one offset and a byte of another at a second.
// Every real match passes; most places that pass are real matches, when the
// two offsets hold rare bytes of the find text. Sixteen places are tried at a
// time (SSE2), or thirty-two where the processor has AVX2.
class CandidateFilter {
 public:
  CandidateFilter(size_t first_offset, ByteClass first, size_t second_offset, ByteClass second,
                  bool use_avx2 = HasAvx2());

  // The first place in [from, last] that passes, or `npos`. `text` holds the
  // bytes up to last + the larger offset, at least.
  size_t Next(const unsigned char* text, size_t from, size_t last) const {
    if (from > last) return npos;
    // Matches may come one right after another: try the first place by itself.
    if (first_.Contains(text[from + first_offset_]) &&
        second_.Contains(text[from + second_offset_]))
      return from;
    return scan_(*this, text, from, last);
  }

  static bool HasAvx2();
  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  using Scan = size_t (*)(const CandidateFilter&, const unsigned char*, size_t, size_t);
  // The places in [from, last]: a vector of the first of `Widths` at a time, then
  // of the next, and one by one at the end.
  template <bool kTwoPatterns, class... Widths>
  size_t ScanWidths(const unsigned char* text, size_t from, size_t last) const;
  // Moves `at` on a vector of places at a time while none of them passes, as long
  // as a whole vector lies in [at, last]; gives the first place that passes, or npos.
  template <class Lanes, bool kTwoPatterns>
  size_t ScanVectors(const unsigned char* text, size_t& at, size_t last) const;
  // The places in [from, last] one by one: the end of a block too short for a vector.
  size_t ScanBytes(const unsigned char* text, size_t from, size_t last) const;
  template <bool kTwoPatterns>
  friend size_t ScanSse2(const CandidateFilter&, const unsigned char*, size_t, size_t);
  template <bool kTwoPatterns>
  friend __attribute__((target("avx2"))) size_t ScanAvx2(const CandidateFilter&,
                                                         const unsigned char*, size_t, size_t);

  size_t first_offset_;
  ByteClass first_;
  size_t second_offset_;
  ByteClass second_;
  Scan scan_;
};

}  // namespace remplacer
