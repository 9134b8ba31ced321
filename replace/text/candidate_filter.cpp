#include "replace/text/candidate_filter.h"

#include <immintrin.h>

#include <cstring>
#include <vector>

namespace remplacer {
namespace {

// The one pattern that takes exactly `bytes`, if there is one: they must be all
// the ways of setting some bits of one byte.
std::optional<ByteClass::Pattern> PatternOf(const std::vector<unsigned char>& bytes) {
  unsigned char all = 0;
  unsigned char differ = 0;
  for (unsigned char byte : bytes) {
    all |= byte;
    differ |= static_cast<unsigned char>(byte ^ bytes[0]);
  }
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
  if (bytes.empty() || bytes.size() > 8) return std::nullopt;
  // Try every way of parting the bytes between the two patterns.
  for (unsigned split = 0; split < (1u << (bytes.size() - 1)); ++split) {
    std::vector<unsigned char> first, second;
    for (size_t i = 0; i < bytes.size(); ++i) (split >> i & 1 ? second : first).push_back(bytes[i]);
    auto first_pattern = PatternOf(first);
    auto second_pattern = second.empty() ? first_pattern : PatternOf(second);
    if (first_pattern && second_pattern) return ByteClass(*first_pattern, *second_pattern);
  }
  return std::nullopt;
}

namespace {

// What differs between the vector widths: the vector, and how its lanes become a
// mask. The rest of the scan is written once with the compiler's vector
// operators, which compile to the instructions of the function they are inlined
// into: SSE2 everywhere, AVX2 in ScanAvx2.
struct Sse2Lanes {
  typedef signed char Vector __attribute__((vector_size(16)));
  static unsigned Mask(const Vector& lanes) {
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)));
  }
};

struct Avx2Lanes {
  typedef signed char Vector __attribute__((vector_size(32)));
  // Not forced inline: it is, once the scan is inlined into a function built for AVX2.
  __attribute__((target("avx2"))) static unsigned Mask(const Vector& lanes) {
    return static_cast<unsigned>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(lanes)));
  }
};

// Sets the lanes whose byte at `text` belongs to `byte_class` to all ones, the
// others to 0. Vectors go by reference: passing 32 bytes by value from a function
// not built for AVX would change the calling convention.
template <bool kTwoPatterns, class Vector>
__attribute__((always_inline)) inline void MarkClass(const unsigned char* text,
                                                     const ByteClass& byte_class, Vector& lanes) {
  Vector bytes;
  std::memcpy(&bytes, text, sizeof bytes);
  const ByteClass::Pattern& first = byte_class.first();
  lanes =
      (bytes | static_cast<signed char>(first.or_mask)) == static_cast<signed char>(first.value);
  if (kTwoPatterns) {
    const ByteClass::Pattern& second = byte_class.second();
    lanes |= (bytes | static_cast<signed char>(second.or_mask)) ==
             static_cast<signed char>(second.value);
  }
}

}  // namespace

// Invariant: no place in [from, at) passes. A vector of places is tried only when
// all of it lies before `last` + 1, so that no byte is read beyond what the
// caller holds.
template <class Lanes, bool kTwoPatterns>
__attribute__((always_inline)) inline size_t CandidateFilter::ScanVectors(const unsigned char* text,
                                                                          size_t& at,
                                                                          size_t last) const {
  using Vector = typename Lanes::Vector;
  constexpr size_t kWidth = sizeof(Vector);
  for (; at <= last && last - at >= kWidth - 1; at += kWidth) {
    Vector both, second;
    MarkClass<kTwoPatterns>(text + at + first_offset_, first_, both);
    MarkClass<kTwoPatterns>(text + at + second_offset_, second_, second);
    both &= second;
    const unsigned mask = Lanes::Mask(both);
    if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(mask));
  }
  return npos;
}

template <bool kTwoPatterns, class... Widths>
__attribute__((always_inline)) inline size_t CandidateFilter::ScanWidths(const unsigned char* text,
                                                                         size_t from,
                                                                         size_t last) const {
  size_t at = from;
  size_t found = npos;
  // Each width goes on where the one before it stopped.
  const bool passed =
      (((found = ScanVectors<Widths, kTwoPatterns>(text, at, last)) != npos) || ...);
  return passed ? found : ScanBytes(text, at, last);
}

template <bool kTwoPatterns>
size_t ScanSse2(const CandidateFilter& filter, const unsigned char* text, size_t from,
                size_t last) {
  return filter.ScanWidths<kTwoPatterns, Sse2Lanes>(text, from, last);
}

template <bool kTwoPatterns>
__attribute__((target("avx2"))) size_t ScanAvx2(const CandidateFilter& filter,
                                                const unsigned char* text, size_t from,
                                                size_t last) {
  return filter.ScanWidths<kTwoPatterns, Avx2Lanes, Sse2Lanes>(text, from, last);
}

bool CandidateFilter::HasAvx2() {
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2;
}

CandidateFilter::CandidateFilter(size_t first_offset, ByteClass first, size_t second_offset,
                                 ByteClass second, bool use_avx2)
    : first_offset_(first_offset), first_(first), second_offset_(second_offset), second_(second) {
  const bool two_patterns = !first.single_pattern() || !second.single_pattern();
  if (use_avx2) {
    scan_ = two_patterns ? &ScanAvx2<true> : &ScanAvx2<false>;
  } else {
    scan_ = two_patterns ? &ScanSse2<true> : &ScanSse2<false>;
  }
}

size_t CandidateFilter::ScanBytes(const unsigned char* text, size_t from, size_t last) const {
  for (size_t at = from; at <= last; ++at) {
    if (first_.Contains(text[at + first_offset_]) && second_.Contains(text[at + second_offset_]))
      return at;
  }
  return npos;
}

}  // namespace remplacer
