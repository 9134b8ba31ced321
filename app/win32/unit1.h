#pragma once
// The program's window, in Win32.

#include <windows.h>

#include "app/win32/win32_command_toolkit.h"

namespace remplacer::window {

// The main window Form1: the arrow label, the button and the two fields at
// their designed places, in the designed font, and the click handler.
class TForm1 {
 public:
  explicit TForm1(HINSTANCE instance);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND handle() const { return handle_; }
  // Tab between the controls; Space and Enter on the focused button.
  bool HandleDialogMessage(MSG& message) { return IsDialogMessageW(handle_, &message) != 0; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  // At their designed places, scaled for a text `text_height` pixels high.
  void CreateControls(HINSTANCE instance, int text_height);
  // Names the fields for assistive technology and gives the controls tooltips.
  void DescribeControls();
  void Button1Click();

  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  HWND Label1 = nullptr;
  HWND Button1 = nullptr;
  HWND EditFrom = nullptr;
  HWND EditTo = nullptr;
  HWND focus_ = nullptr;  // the control that had the focus when the window lost it
  Win32CommandToolkit toolkit_{nullptr};
};

}  // namespace remplacer::window
