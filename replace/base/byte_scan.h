#pragma once
// Finding line breaks fast.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace remplacer {

// The first CR or LF in [begin, end), or end.
inline const char* FindLineBreak(const char* begin, const char* end) {
  const char* p = begin;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; p != end; ++p) {
    if (*p == '\r' || *p == '\n') return p;
  }
  return end;
}

// Copies `length` bytes to `out` with the ASCII small letters made capitals;
// every other byte is copied as it is. Then calls on_high(position) for each
// byte of 128 or more, in order, once the bytes up to 15 past it are in `out`,
// so that it may rewrite a character that starts there.
template <class OnHigh>
void UpperAsciiLetters(const unsigned char* text, size_t length, unsigned char* out,
                       OnHigh&& on_high) {
  size_t i = 0;
#if defined(__SSE2__)
  // Bytes of 128 or more are negative as signed bytes, so never between 'a' and 'z'.
  const __m128i before_a = _mm_set1_epi8('a' - 1);
  const __m128i after_z = _mm_set1_epi8('z' + 1);
  const __m128i case_bit = _mm_set1_epi8(0x20);
  size_t pending_at = 0;  // the last block's high bytes, handled once the next is stored
  unsigned pending = 0;
  for (; length - i >= 16; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(bytes, before_a), _mm_cmplt_epi8(bytes, after_z));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_sub_epi8(bytes, _mm_and_si128(lower, case_bit)));
    for (; pending != 0; pending &= pending - 1) on_high(pending_at + __builtin_ctz(pending));
    pending = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    pending_at = i;
  }
  const size_t vector_end = i;
#endif
  for (; i < length; ++i) {
    unsigned char byte = text[i];
    out[i] = byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 0x20) : byte;
  }
#if defined(__SSE2__)
  for (; pending != 0; pending &= pending - 1) on_high(pending_at + __builtin_ctz(pending));
  i = vector_end;
#else
  i = 0;
#endif
  for (; i < length; ++i) {
    if (text[i] >= 0x80) on_high(i);
  }
}

}  // namespace remplacer
