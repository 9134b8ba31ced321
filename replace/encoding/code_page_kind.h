#pragma once
// The families of character sets.

namespace remplacer {

// How a character set's bytes group into characters: one byte each, UTF-8's
// sequences, or a lead byte and a trail byte.
enum class CodePageKind { kSingleByte, kUtf8, kDoubleByte };

}  // namespace remplacer
