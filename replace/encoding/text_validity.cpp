/*
 * Refuses a find text or replacement that is not well-formed UTF-8 when the page is UTF-8; pages
 * of other kinds pass unchecked. The find text is tested first, so it is the one reported when
 * both are bad. The validity test walks the text one sequence at a time and accepts an empty text.
 */
#include "replace/encoding/text_validity.h"

#include "replace/messages/failure.h"

namespace remplacer {

bool IsValidUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    // The narrowest second byte each lead allows rules out overlong forms,
    // surrogates and code points above U+10FFFF (RFC 3629's table).
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end is invalid. Since at is below the size here, the subtraction
    // cannot wrap.
    if (text.size() - at < length) return false;
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      // Only the second byte has the narrowed range: E0 80 80 fails because 80 is below A0.
      if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return false;
    }
    at += length;
  }
  return true;
}

void EnsureValidTexts(std::string_view find, std::string_view replacement,
                      const CodePage& code_page) {
  if (code_page.kind() != CodePage::Kind::kUtf8) return;
  if (!IsValidUtf8(find)) throw Failure({.kind = FailureKind::kInvalidFind});
  if (!IsValidUtf8(replacement)) {
    throw Failure({.kind = FailureKind::kInvalidReplacement});
  }
}

}  // namespace remplacer
