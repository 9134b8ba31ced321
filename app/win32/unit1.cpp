#include "app/win32/unit1.h"

#include <algorithm>
#include <string>

#include "app/command/control_texts.h"
#include "app/command/form_layout.h"
#include "app/command/replace_command.h"
#include "app/win32/control_descriptions.h"
#include "app/win32/text_metrics.h"

namespace remplacer::window {
namespace {

constexpr wchar_t kClassName[] = L"TForm1";
// Not IDOK: Enter in a field asks the window for IDOK, and must do nothing.
constexpr int kButton1Id = 100;

HFONT DesignedFont() {
  // MS Sans Serif 8, or the system's substitute for it.
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

std::u16string TextOf(HWND control) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return std::u16string(text.begin(), text.end());
}

}  // namespace

TForm1::TForm1(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = &WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, L"MAINICON");
  window_class.hIconSm = window_class.hIcon;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
  font_ = DesignedFont();
  const int text_height = TextHeight(font_);
  // The designed outer place, and its size grown with the font as the controls
  // are, so that they fit at any dpi; a sizeable border with the system menu,
  // minimise and maximise boxes.
  const Place& place = kForm1Place;
  handle_ =
      CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"Remplacer un mot dans un fichier texte ",
                      WS_OVERLAPPEDWINDOW, place.left, place.top, Scaled(place.width, text_height),
                      Scaled(place.height, text_height), nullptr, nullptr, instance, this);
  toolkit_ = Win32CommandToolkit(handle_);
  CreateControls(instance, text_height);
  DescribeControls();
}

TForm1::~TForm1() {
  if (IsWindow(handle_)) DestroyWindow(handle_);
  DeleteObject(font_);
}

void TForm1::CreateControls(HINSTANCE instance, int text_height) {
  auto create = [&](const wchar_t* type, const wchar_t* text, DWORD style, DWORD extended,
                    const Place& designed, int id) {
    const Place place = Scaled(designed, text_height);
    HWND control =
        CreateWindowExW(extended, type, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                        place.width, place.height, handle_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    return control;
  };
  // In the designed order, which is also the tab order: Button1, EditFrom, EditTo.
  // The arrow takes the width of its text from its designed corner: in a
  // substitute font it is wider than the designed 12 pixels.
  Place label = kLabel1Place;
  label.width = std::max(label.width, TextWidth(font_, L"-->"));
  Label1 = create(L"STATIC", L"-->", SS_LEFT | SS_NOPREFIX, 0, label, -1);
  Button1 =
      create(L"BUTTON", L"Executer", BS_PUSHBUTTON | WS_TABSTOP, 0, kButton1Place, kButton1Id);
  EditFrom = create(L"EDIT", L"EXTERN", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE,
                    kEditFromPlace, 101);
  EditTo =
      create(L"EDIT", L"EXTERNE", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, kEditToPlace, 102);
}

void TForm1::DescribeControls() {
  NameField(EditFrom, kEditFromTexts);
  NameField(EditTo, kEditToTexts);
  AddTooltips(handle_,
              {{Button1, kButton1Texts}, {EditFrom, kEditFromTexts}, {EditTo, kEditToTexts}});
}

void TForm1::Button1Click() {
  RunReplaceCommand(toolkit_, TextOf(EditFrom), TextOf(EditTo));
  if (toolkit_.Ending()) DestroyWindow(handle_);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr || form->handle_ != window) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return form->Handle(message, wparam, lparam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == kButton1Id && HIWORD(wparam) == BN_CLICKED) Button1Click();
      return 0;
    case WM_ACTIVATE:
      // Coming back to the window gives the focus back to the control that had it.
      if (LOWORD(wparam) == WA_INACTIVE && GetFocus() != nullptr && IsChild(handle_, GetFocus())) {
        focus_ = GetFocus();
      }
      return DefWindowProcW(handle_, message, wparam, lparam);
    case WM_SETFOCUS:
      SetFocus(focus_ != nullptr ? focus_ : Button1);
      return 0;
    case WM_GETFONT:  // for the boxes the window owns
      return reinterpret_cast<LRESULT>(font_);
    case WM_CLOSE:
      // A running command is stopped first; the window closes once it has returned.
      if (toolkit_.RequestEnd()) DestroyWindow(handle_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(handle_, message, wparam, lparam);
  }
}

}  // namespace remplacer::window
