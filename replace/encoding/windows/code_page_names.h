#pragma once
// The names of Windows' code pages.

#include <string>
#include <string_view>

namespace remplacer {

// Windows' own names of its code pages ("windows-1252", "utf-8", "shift_jis",
// ...), compared as ICU compares names (case, "-" and "_" aside), or the number
// itself, alone or after "cp"; 0 for a name it does not know.
unsigned CodePageNumber(std::string_view name);
// The usual name of code page `number`, or its number in decimal.
std::string CodePageName(unsigned number);

}  // namespace remplacer
