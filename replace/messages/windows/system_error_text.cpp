/*
 * Asks Windows for the error's text, converts it to UTF-8 and trims its end.
 */
#include "replace/messages/system_error_text.h"

#include <windows.h>

#include "wide_text/wide_text.h"

namespace remplacer {

std::string SystemErrorText(int error) {
  // From the system's message table, in the user's language.
  wchar_t buffer[256];
  // Inserts are ignored because no arguments are passed for placeholders such as %1.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error), 0, buffer,
                                sizeof buffer / sizeof buffer[0], nullptr);
  // A failed call returns 0, so the view is empty and the unfilled buffer is not read.
  std::string text = WideToUtf8(std::wstring_view(buffer, length));
  TrimSystemText(text);
  return text;
}

}  // namespace remplacer
