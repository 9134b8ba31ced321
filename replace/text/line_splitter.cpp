#include "replace/text/line_splitter.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define REMPLACER_HAS_SSSE3_PATH 1
#endif

namespace remplacer {
namespace {

#if defined(REMPLACER_HAS_SSSE3_PATH)

// For each set of lone breaks among 8 bytes (a bit per byte: a CR with no LF
// after it, an LF with no CR before it), how to spread the bytes over 16 so
// that each lone break becomes CR LF: where each output byte comes from (0x80:
// none), the CR LFs to put in those places, and how many bytes that makes.
struct BreakSpread {
  alignas(16) uint8_t from[256][16];
  alignas(16) uint8_t cr_lf[256][16];
  uint8_t size[256];
};

constexpr BreakSpread MakeBreakSpread() {
  BreakSpread spread{};
  for (unsigned lone = 0; lone < 256; ++lone) {
    unsigned out = 0;
    for (unsigned at = 0; at < 8; ++at) {
      if ((lone >> at) & 1) {
        spread.from[lone][out] = spread.from[lone][out + 1] = 0x80;
        spread.cr_lf[lone][out++] = '\r';
        spread.cr_lf[lone][out++] = '\n';
      } else {
        spread.from[lone][out++] = static_cast<uint8_t>(at);
      }
    }
    spread.size[lone] = static_cast<uint8_t>(out);
    for (; out < 16; ++out) spread.from[lone][out] = 0x80;
  }
  return spread;
}

constexpr BreakSpread kBreakSpread = MakeBreakSpread();

// Writes the low 8 bytes of `bytes` with each lone break among them made CR LF.
__attribute__((target("ssse3"))) inline char* SpreadEight(__m128i bytes, unsigned lone, char* out) {
  const __m128i from = _mm_load_si128(reinterpret_cast<const __m128i*>(kBreakSpread.from[lone]));
  const __m128i cr_lf = _mm_load_si128(reinterpret_cast<const __m128i*>(kBreakSpread.cr_lf[lone]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_or_si128(_mm_shuffle_epi8(bytes, from), cr_lf));
  return out + kBreakSpread.size[lone];
}

// Copies blocks of 16 bytes from `from` on, each lone break made CR LF and each
// CR LF kept; stops where a CR ends the text, as whether it is one of a CR LF
// is not known yet. A CR LF cut by a block's end has its CR copied alone and
// its LF with the next block. The byte before `from` is no CR.
__attribute__((target("ssse3"))) char* CopyBlocksWithCrLf(const char*& from, const char* end,
                                                          char* out) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const char* p = from;
  unsigned cr_before = 0;  // bit 0 set: the byte before the block is a CR
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    unsigned lone;
    if (crs == 0) {
      // The common case, text with LF breaks, made quick: with LFs or not alike,
      // as whether a block has one is too even a bet for a branch.
      lone = lfs & ~cr_before;
    } else if ((crs << 1) == lfs) {
      // CR LF breaks, kept as they are. An LF first would be a CR's before
      // the block, which this test leaves to the general case below.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
      out += 16;
      cr_before = 0;
      continue;
    } else {
      if (end - p == 16 && (crs >> 15) != 0) break;
      const unsigned lf_after = (lfs >> 1) | (end - p > 16 && p[16] == '\n' ? 1u << 15 : 0u);
      lone = ((lfs & ~((crs << 1) | cr_before)) | (crs & ~lf_after)) & 0xffff;
    }
    out = SpreadEight(bytes, lone & 0xff, out);
    out = SpreadEight(_mm_srli_si128(bytes, 8), lone >> 8, out);
    cr_before = crs >> 15;
  }
  if (cr_before != 0 && p != end && *p == '\n') {  // the LF of a CR LF the last block cut
    *out++ = '\n';
    ++p;
  }
  from = p;
  return out;
}

bool HasSsse3() {
  static const bool has_ssse3 = __builtin_cpu_supports("ssse3");
  return has_ssse3;
}

#endif

}  // namespace

char* LineSplitter::CopyWithCrLf(std::string_view text, char* out) {
  auto copy = [&out](std::string_view piece) {
    std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  };
  auto write_cr_lf = [&out] {
    out[0] = '\r';
    out[1] = '\n';
    out += 2;
  };
  const char* p = text.data();
  const char* const end = p + text.size();
#if defined(REMPLACER_HAS_SSSE3_PATH)
  if (HasSsse3()) {
    // An LF right after a CR that ended the text before belongs to it.
    for (; after_cr_ && p != end; ++p) Feed(std::string_view(p, 1), copy, write_cr_lf);
    const char* const from = p;
    out = CopyBlocksWithCrLf(p, end, out);
    if (p != from) in_line_ = p[-1] != '\n' && p[-1] != '\r';
  }
#endif
  Feed(std::string_view(p, static_cast<size_t>(end - p)), copy, write_cr_lf);
  return out;
}

}  // namespace remplacer
