// Prints what a top-level window of the running program shows, for the window
// tests: its place and size, and each control's class, text and place in the
// window's client area, one per line, in UTF-8. Then where the client area
// starts on the screen, and the name Windows' accessibility gives each edit
// field. With --tooltip, prints instead the text of the window's tooltip that
// is showing.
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
  std::printf("control|%s|%s|%ld,%ld,%ld,%ld%s%s\n", Utf8(type).c_str(),
              Utf8(TextOf(control)).c_str(), place.left, place.top, place.right - place.left,
              place.bottom - place.top, icon ? "|icon" : "",
              IsWindowVisible(control) ? "" : "|hidden");
  return TRUE;
}

bool IsClass(HWND window, const wchar_t* name) {
  wchar_t type[64] = {};
  GetClassNameW(window, type, 64);
  return lstrcmpiW(type, name) == 0;
}

// The name Microsoft Active Accessibility gives a control without a caption,
// as documented ("Providing the Name Property"): the text of the first static
// control found going back in z-order, the search stopping at a control that
// starts a group of tab stops.
std::wstring LabelOf(HWND control) {
  for (HWND before = GetWindow(control, GW_HWNDPREV); before != nullptr;
       before = GetWindow(before, GW_HWNDPREV)) {
    if (IsClass(before, L"Static")) return TextOf(before);
    const LONG style = GetWindowLongW(before, GWL_STYLE);
    if ((style & (WS_GROUP | WS_TABSTOP)) == (WS_GROUP | WS_TABSTOP)) break;
  }
  return L"";
}

BOOL CALLBACK PrintName(HWND control, LPARAM) {
  if (IsClass(control, L"Edit")) {
    std::printf("name|%s|%s\n", Utf8(TextOf(control)).c_str(), Utf8(LabelOf(control)).c_str());
  }
  return TRUE;
}

struct Tooltip {
  HWND owner;
  HWND shown = nullptr;
};

BOOL CALLBACK FindShownTooltip(HWND window, LPARAM found) {
  auto* tooltip = reinterpret_cast<Tooltip*>(found);
  if (IsClass(window, L"tooltips_class32") && IsWindowVisible(window) &&
      GetWindow(window, GW_OWNER) == tooltip->owner) {
    tooltip->shown = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// Usage: window_probe TITLE [--client], or window_probe --tooltip TITLE; with
// --client, a line "client-size|W,H" after the window's gives the size of its
// client area.
int wmain(int argc, wchar_t** argv) {
  const bool client_asked = argc == 3 && lstrcmpW(argv[2], L"--client") == 0;
  const bool tooltip = argc == 3 && lstrcmpW(argv[1], L"--tooltip") == 0;
  if (argc != 2 && !client_asked && !tooltip) return 2;
  HWND window = FindWindowW(nullptr, tooltip ? argv[2] : argv[1]);
  if (window == nullptr) return 1;
  if (tooltip) {
    Tooltip found{window};
    EnumWindows(FindShownTooltip, reinterpret_cast<LPARAM>(&found));
    if (found.shown == nullptr) return 1;
    std::printf("tooltip|%s\n", Utf8(TextOf(found.shown)).c_str());
    return 0;
  }
  RECT place{};
  GetWindowRect(window, &place);
  std::printf("window|%s|%ld,%ld,%ld,%ld\n", Utf8(TextOf(window)).c_str(), place.left, place.top,
              place.right - place.left, place.bottom - place.top);
  if (client_asked) {
    RECT client{};
    GetClientRect(window, &client);
    std::printf("client-size|%ld,%ld\n", client.right, client.bottom);
  }
  EnumChildWindows(window, PrintControl, reinterpret_cast<LPARAM>(window));
  POINT client{};
  ClientToScreen(window, &client);
  std::printf("client|%ld,%ld\n", client.x, client.y);
  EnumChildWindows(window, PrintName, 0);
  return 0;
}
