/*
 * Measures a font's line height and a string's width on a borrowed screen device context, putting
 * the former font back before the context is released.
 */
#include "app/win32/text_metrics.h"

namespace remplacer::window {

int TextHeight(HFONT font) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(screen, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(screen, &metrics);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  return metrics.tmHeight;
}

int TextWidth(HFONT font, const wchar_t* text) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(screen, font);
  SIZE size{};
  // lstrlenW counts up to the terminating null, so `text` must have one.
  GetTextExtentPoint32W(screen, text, lstrlenW(text), &size);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  return size.cx;
}

}  // namespace remplacer::window
