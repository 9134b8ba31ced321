/*
 * Shows a captioned popup centred over its owner while a long command runs. The constructor builds
 * the window and ties it to the object, Update moves the bar from the caller's counts, and
 * WindowProc turns requests to cancel into calls of `on_cancel_`. Update and WindowProc share
 * `committing_`: once it is set, such requests are swallowed.
 */
#include "app/win32/progress_window.h"

#include <commctrl.h>

#include "app/command/form_layout.h"
#include "app/win32/application_title.h"
#include "app/win32/text_metrics.h"

namespace remplacer::window {
namespace {

constexpr wchar_t kClassName[] = L"RemplacerProgress";
// IsDialogMessageW reports Escape as a WM_COMMAND with IDCANCEL, so with this id the key and the
// button reach the same test in WindowProc.
constexpr int kCancelId = IDCANCEL;

void RegisterClassOnce(HINSTANCE instance) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = DefWindowProcW;  // replaced per window with our own
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
  registered = true;
}

}  // namespace

ProgressWindow::ProgressWindow(HWND owner, std::function<void()> on_cancel)
    : on_cancel_(std::move(on_cancel)) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterClassOnce(instance);
  RECT owner_place{};
  GetWindowRect(owner, &owner_place);
  // Laid out for the designed text height, and grown with the owner's font as
  // the main window is.
  const auto font = static_cast<WPARAM>(SendMessageW(owner, WM_GETFONT, 0, 0));
  const int text_height = TextHeight(reinterpret_cast<HFONT>(font));
  const auto scaled = [text_height](int designed) { return Scaled(designed, text_height); };
  const int width = scaled(340), height = scaled(130);
  // Centred on the owner: if that spans 100 to 700 and the box is 340 wide, left is (800 - 340) /
  // 2 = 230, leaving 130 pixels on each side.
  handle_ = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kClassName,
                            ApplicationTitle().c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE,
                            (owner_place.left + owner_place.right - width) / 2,
                            (owner_place.top + owner_place.bottom - height) / 2, width, height,
                            owner, nullptr, instance, nullptr);
  // The pointer is stored before the procedure is swapped, so WindowProc finds its object from its
  // first message on; those sent during creation went to DefWindowProcW.
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
  text_ =
      CreateWindowExW(0, L"STATIC", L"Remplacement en cours…", WS_CHILD | WS_VISIBLE, scaled(12),
                      scaled(12), scaled(300), scaled(16), handle_, nullptr, instance, nullptr);
  bar_ = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, scaled(12), scaled(34),
                         scaled(300), scaled(16), handle_, nullptr, instance, nullptr);
  SendMessageW(bar_, PBM_SETRANGE32, 0, 1000);
  cancel_ = CreateWindowExW(
      0, L"BUTTON", L"Annuler", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, scaled(237),
      scaled(60), scaled(75), scaled(25), handle_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCancelId)), instance, nullptr);
  for (HWND control : {text_, cancel_}) SendMessageW(control, WM_SETFONT, font, TRUE);
  SetFocus(cancel_);
}

ProgressWindow::~ProgressWindow() { DestroyWindow(handle_); }

void ProgressWindow::Update(uint64_t done, uint64_t total, bool committing) {
  // A total of 0 gives 0 instead of a division by zero; 3 of 8 gives 3000 / 8 = 375 of the bar's
  // 1000 steps.
  const auto per_mille = total == 0 ? 0 : static_cast<WPARAM>(done * 1000 / total);
  SendMessageW(bar_, PBM_SETPOS, per_mille, 0);
  if (committing && !committing_) {
    committing_ = true;
    SetWindowTextW(text_, L"Enregistrement du fichier en cours…");
    EnableWindow(cancel_, FALSE);
  }
}

LRESULT CALLBACK ProgressWindow::WindowProc(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Windows uses the low four bits of a WM_SYSCOMMAND's wparam itself, hence the mask.
  const bool cancel_asked = (message == WM_COMMAND && LOWORD(wparam) == kCancelId) ||
                            (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE);
  if (cancel_asked) {
    if (self != nullptr && !self->committing_) self->on_cancel_();
    // Keeps DefWindowProcW from closing the box on SC_CLOSE: it stays until the destructor
    // destroys it.
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace remplacer::window
