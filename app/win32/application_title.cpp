/*
 * Builds the boxes' caption by asking Windows for the executable's path and passing it, with a
 * lower-casing function, to the shared title rule.
 */
#include "app/win32/application_title.h"

#include <windows.h>

#include "app/command/application_title.h"

namespace remplacer::window {

std::wstring ApplicationTitle() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer's size means a cut path, so the buffer doubles, 260 to 520, and
    // the call is repeated.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  // wchar_t holds UTF-16 on Windows, as char16_t does.
  const std::u16string title =
      ApplicationTitleOf(std::u16string(path.begin(), path.end()), [](std::u16string_view text) {
        std::wstring lower(text.begin(), text.end());
        CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
        return std::u16string(lower.begin(), lower.end());
      });
  return std::wstring(title.begin(), title.end());
}

}  // namespace remplacer::window
