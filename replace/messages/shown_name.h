#pragma once
// File names as the program prints them: a name is the user's data, and one
// holding an escape sequence or a line break must not steer the terminal or
// forge a line of the report.

#include <string>
#include <string_view>

namespace remplacer {

// `name` as it stands when every character in it shows as itself; otherwise
// in the shell's $'…' quoting, as ls and stat print such names: control
// characters (C0, DEL and C1), the line and paragraph separators (U+2028,
// U+2029), the bidirectional controls (U+202A to U+202E, U+2066 to U+2069) and
// bytes that are not UTF-8 become escapes, and the quote and the backslash are
// escaped.
//
// Example:
//   ShownName("notes.txt") == "notes.txt"
//   ShownName("a\nb")      == "$'a\\nb'"
//   ShownName("\xff.txt")  == "$'\\377.txt'"
std::string ShownName(std::string_view name);

// ShownName in a sentence: between double quotes when it stands as it is,
// which $'…' needs no more.
//
// Example:
//   "Impossible d'ouvrir le fichier " + QuotedName("a.txt") ==
//       "Impossible d'ouvrir le fichier \"a.txt\""
std::string QuotedName(std::string_view name);

// `name` between double quotes, with the same characters escaped in the C
// style of diff and git headers (which patch reads back), or bare when none
// needs it.
//
// Example:
//   DiffHeaderName("a/notes.txt") == "a/notes.txt"
//   DiffHeaderName("a/x\ny")      == "\"a/x\\ny\""
std::string DiffHeaderName(std::string_view name);

}  // namespace remplacer
