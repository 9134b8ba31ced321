#pragma once
// Converting between UTF-8 and the UTF-16 Windows takes.

#include <string>
#include <string_view>

namespace remplacer {

// The library's texts for the system (paths, messages) are UTF-8; Windows' own
// calls take UTF-16.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// `path` as the wide-character file calls take it: made absolute, and with the
// extended-length prefix when it is too long for the classic limit.
std::wstring FilePathForSystem(const std::string& path);

}  // namespace remplacer
