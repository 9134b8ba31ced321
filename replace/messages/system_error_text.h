#pragma once
// The system's own words for an error, as messages end with them.

#include <string>

namespace remplacer {

// The system's description of error number `error` (errno on Unix, GetLastError()
// on Windows), in the user's language, without the trailing spaces, control
// characters and full stops.
std::string SystemErrorText(int error);
// Drops those trailing characters from a system text.
void TrimSystemText(std::string& text);

}  // namespace remplacer
