/*
 * Finds the first place in a text where two bytes, at two fixed offsets from that place, each
 * belong to a small set of bytes. ByteClass::Of turns a set into one or two OR-and-compare
 * patterns, which a vector can test for many bytes at once. The constructor then picks one scan
 * function, by instruction set and by whether a second pattern is needed. The scans hand what is
 * left to one another: AVX2 takes 32 places at a time, SSE2 takes 16, and ScanBytes takes the rest
 * singly.
 */
#include "replace/candidate_filter.h"

#include <immintrin.h>

#include <vector>

namespace remplacer {
namespace {

// The one pattern that takes exactly `bytes`, if there is one: they must be all
// the ways of setting some bits of one byte.
std::optional<ByteClass::Pattern> PatternOf(const std::vector<unsigned char>& bytes) {
  // `differ` gathers the bits that vary and `all` the bits set in some byte. For 'A' (0x41) and
  // 'a' (0x61) they are 0x20 and 0x61, and a byte matches when byte | 0x20 == 0x61.
  unsigned char all = 0;
  unsigned char differ = 0;
  for (unsigned char byte : bytes) {
    all |= byte;
    differ |= static_cast<unsigned char>(byte ^ bytes[0]);
  }
  // The bytes must be distinct: k varying bits allow 2^k values, so having that many means having
  // them all. 0x41 and 0x42 vary in two bits but are only two of four values, so they make no
  // pattern.
  if (bytes.size() != size_t{1} << __builtin_popcount(differ)) return std::nullopt;
  for (unsigned char byte : bytes) {
    if ((byte | differ) != all) return std::nullopt;
  }
  return ByteClass::Pattern{differ, all};
}

}  // namespace

std::optional<ByteClass> ByteClass::Of(const bool (&members)[256]) {
  std::vector<unsigned char> bytes;
  for (int byte = 0; byte < 256; ++byte) {
    if (members[byte]) bytes.push_back(static_cast<unsigned char>(byte));
  }
  // At most 8 bytes keeps the search below to 128 splits.
  if (bytes.empty() || bytes.size() > 8) return std::nullopt;
  // Try every way of parting the bytes between the two patterns.
  for (unsigned split = 0; split < (1u << (bytes.size() - 1)); ++split) {
    std::vector<unsigned char> first, second;
    // The last byte has no bit in `split`, so it stays in `first`: that part is never empty and no
    // split is tried again with its halves swapped. For 0x31, 0x41, 0x61, split 0 fails and split
    // 1 sets 0x31 apart from the pair 0x41, 0x61.
    for (size_t i = 0; i < bytes.size(); ++i) (split >> i & 1 ? second : first).push_back(bytes[i]);
    auto first_pattern = PatternOf(first);
    // When one pattern is enough it stands in both slots, so testing the second as well changes no
    // result.
    auto second_pattern = second.empty() ? first_pattern : PatternOf(second);
    if (first_pattern && second_pattern) return ByteClass(*first_pattern, *second_pattern);
  }
  return std::nullopt;
}

namespace {

// The lanes of `bytes` that match `pattern`, as 0xFF, the others 0.
inline __m128i InPattern(__m128i bytes, const ByteClass::Pattern& pattern) {
  return _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(static_cast<char>(pattern.or_mask))),
                        _mm_set1_epi8(static_cast<char>(pattern.value)));
}

__attribute__((target("avx2"), always_inline)) inline __m256i InPattern(
    __m256i bytes, const ByteClass::Pattern& pattern) {
  return _mm256_cmpeq_epi8(
      _mm256_or_si256(bytes, _mm256_set1_epi8(static_cast<char>(pattern.or_mask))),
      _mm256_set1_epi8(static_cast<char>(pattern.value)));
}

template <bool kTwoPatterns>
inline __m128i InClass(__m128i bytes, const ByteClass& byte_class) {
  __m128i lanes = InPattern(bytes, byte_class.first());
  return kTwoPatterns ? _mm_or_si128(lanes, InPattern(bytes, byte_class.second())) : lanes;
}

template <bool kTwoPatterns>
__attribute__((target("avx2"), always_inline)) inline __m256i InClass(__m256i bytes,
                                                                      const ByteClass& byte_class) {
  __m256i lanes = InPattern(bytes, byte_class.first());
  return kTwoPatterns ? _mm256_or_si256(lanes, InPattern(bytes, byte_class.second())) : lanes;
}

}  // namespace

// Invariant of both scans: no place in [from, at) passes. A vector of places is
// tried only when all of it lies before `last` + 1, so that no byte is read
// beyond what the caller holds.
template <bool kTwoPatterns>
size_t ScanSse2(const CandidateFilter& filter, const unsigned char* text, size_t from,
                size_t last) {
  size_t at = from;
  // `at <= last` comes first because `last - at` is unsigned and would wrap once `at` has passed
  // `last`. With from 0 and last 20, one vector covers places 0 to 15 and ScanBytes does 16 to 20.
  for (; at <= last && last - at >= 15; at += 16) {
    __m128i first =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + filter.first_offset_));
    __m128i second =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + filter.second_offset_));
    __m128i both = _mm_and_si128(InClass<kTwoPatterns>(first, filter.first_),
                                 InClass<kTwoPatterns>(second, filter.second_));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(both));
    // Bit i stands for place at + i, so the lowest set bit is the earliest place. The test for 0
    // is needed, as __builtin_ctz(0) is undefined.
    if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(mask));
  }
  return filter.ScanBytes(text, at, last);
}

template <bool kTwoPatterns>
__attribute__((target("avx2"))) size_t ScanAvx2(const CandidateFilter& filter,
                                                const unsigned char* text, size_t from,
                                                size_t last) {
  size_t at = from;
  for (; at <= last && last - at >= 31; at += 32) {
    __m256i first =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + filter.first_offset_));
    __m256i second =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + filter.second_offset_));
    __m256i both = _mm256_and_si256(InClass<kTwoPatterns>(first, filter.first_),
                                    InClass<kTwoPatterns>(second, filter.second_));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(both));
    if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(mask));
  }
  // Fewer than 32 places are left here, so the SSE2 scan runs at most one vector before going byte
  // by byte.
  return ScanSse2<kTwoPatterns>(filter, text, at, last);
}

bool CandidateFilter::HasAvx2() {
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2;
}

CandidateFilter::CandidateFilter(size_t first_offset, ByteClass first, size_t second_offset,
                                 ByteClass second, bool use_avx2)
    : first_offset_(first_offset), first_(first), second_offset_(second_offset), second_(second) {
  // One class with two patterns is enough to need the longer test for both. `use_avx2` may be true
  // only on a processor that has AVX2, since nothing checks it again before the scan runs.
  const bool two_patterns = !first.single_pattern() || !second.single_pattern();
  if (use_avx2) {
    scan_ = two_patterns ? &ScanAvx2<true> : &ScanAvx2<false>;
  } else {
    scan_ = two_patterns ? &ScanSse2<true> : &ScanSse2<false>;
  }
}

// Reads up to text[last + the larger offset], which the caller must hold. Gives npos when no place
// passes, also when `from` is already beyond `last`.
size_t CandidateFilter::ScanBytes(const unsigned char* text, size_t from, size_t last) const {
  for (size_t at = from; at <= last; ++at) {
    if (first_.Contains(text[at + first_offset_]) && second_.Contains(text[at + second_offset_]))
      return at;
  }
  return npos;
}

}  // namespace remplacer
