#pragma once
// Whether the find text and its replacement can stand in the file's code page.

#include <string_view>

#include "replace/encoding/code_page.h"

namespace remplacer {

// Bytes that are not UTF-8 written into a UTF-8 file would make it invalid
// there; searched for, they could match half a character. Throws Failure, with
// a French text naming which of the two is at fault, where the page is UTF-8
// and either text is not valid in it.
void EnsureValidTexts(std::string_view find, std::string_view replacement,
                      const CodePage& code_page);

// Well-formed UTF-8: no overlong form, no surrogate, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

}  // namespace remplacer
