// remplacer.exe: the window, as a native Windows program.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "app/win32/unit1.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The standard controls, the progress bar and tooltips (among the bar classes).
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  remplacer::window::TForm1 form1(instance);
  ShowWindow(form1.handle(), show == SW_SHOWDEFAULT ? SW_SHOWNORMAL : show);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (form1.HandleDialogMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
