#include "app/win32/control_descriptions.h"

// After windows.h, which it needs.
#include <commctrl.h>

#include <string>

#include "wide_text/wide_text.h"

namespace remplacer::window {

void NameField(HWND field, const ControlTexts& texts) {
  // An edit field shows no name of its own: Windows' accessibility takes the
  // text of the static label just before it in z-order. This one is hidden, so
  // that the window looks as designed, and stands where the field does.
  HWND window = GetParent(field);
  RECT place{};
  GetWindowRect(field, &place);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
  HWND label = CreateWindowExW(0, L"STATIC", Utf8ToWide(texts.accessible_name).c_str(),
                               WS_CHILD | SS_LEFT | SS_NOPREFIX, place.left, place.top,
                               place.right - place.left, place.bottom - place.top, window, nullptr,
                               nullptr, nullptr);
  HWND before = GetWindow(field, GW_HWNDPREV);
  SetWindowPos(label, before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void AddTooltips(HWND window, std::initializer_list<DescribedControl> controls) {
  HWND tooltips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  window, nullptr, nullptr, nullptr);
  for (const DescribedControl& described : controls) {
    std::wstring tip = Utf8ToWide(described.texts.tooltip);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The control itself is the tool, and the tooltip watches its mouse messages.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(described.control);
    tool.lpszText = tip.data();  // copied by the tooltip control
    SendMessageW(tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

}  // namespace remplacer::window
