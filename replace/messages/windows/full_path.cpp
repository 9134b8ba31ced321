/*
 * Has Windows make the path absolute, through UTF-16 and back.
 */
#include <windows.h>

#include "replace/messages/path.h"
#include "wide_text/wide_text.h"

namespace remplacer {

std::string FullPath(std::string_view path) {
  std::wstring wide = Utf8ToWide(path);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return std::string(path);  // an empty or impossible name: shown as given
    // On success the length leaves out the final null; for a short buffer it is the size needed,
    // null included, used for the next turn.
    if (length < full.size()) {
      full.resize(length);
      return WideToUtf8(full);
    }
    full.resize(length);
  }
}

}  // namespace remplacer
