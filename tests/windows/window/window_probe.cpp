// Prints what a top-level window of the running program shows, for the window
// tests: its place and size, and each control's class, text and place in the
// window's client area, one per line, in UTF-8.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  std::string bytes(text.size() * 4 + 1, '\0');
  bytes.resize(static_cast<size_t>(
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(),
                          static_cast<int>(bytes.size()), nullptr, nullptr)));
  return bytes;
}

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return text;
}

BOOL CALLBACK PrintControl(HWND control, LPARAM top) {
  wchar_t type[64] = {};
  GetClassNameW(control, type, 64);
  RECT place{};
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, reinterpret_cast<HWND>(top), reinterpret_cast<POINT*>(&place), 2);
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  // A message box keeps an icon control even when it shows no icon.
  const bool icon = lstrcmpiW(type, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
                    IsWindowVisible(control) && SendMessageW(control, STM_GETICON, 0, 0) != 0;
  std::printf("control|%s|%s|%ld,%ld,%ld,%ld%s\n", Utf8(type).c_str(),
              Utf8(TextOf(control)).c_str(), place.left, place.top, place.right - place.left,
              place.bottom - place.top, icon ? "|icon" : "");
  return TRUE;
}

}  // namespace

// Usage: window_probe TITLE [--client]; with --client, a line "client|W,H"
// after the window's gives the size of its client area.
int wmain(int argc, wchar_t** argv) {
  const bool client_asked = argc == 3 && lstrcmpW(argv[2], L"--client") == 0;
  if (argc != 2 && !client_asked) return 2;
  HWND window = FindWindowW(nullptr, argv[1]);
  if (window == nullptr) return 1;
  RECT place{};
  GetWindowRect(window, &place);
  std::printf("window|%s|%ld,%ld,%ld,%ld\n", Utf8(TextOf(window)).c_str(), place.left, place.top,
              place.right - place.left, place.bottom - place.top);
  if (client_asked) {
    RECT client{};
    GetClientRect(window, &client);
    std::printf("client|%ld,%ld\n", client.right, client.bottom);
  }
  EnumChildWindows(window, PrintControl, reinterpret_cast<LPARAM>(window));
  return 0;
}
