#pragma once
// How large a font's text is on the screen, for sizing windows after it.

#include <windows.h>

namespace remplacer::window {

// The height of a line of text in `font`, in pixels (its cell, as Qt's
// QFontMetrics::height gives it).
int TextHeight(HFONT font);
// The width of `text` in `font`, in pixels.
int TextWidth(HFONT font, const wchar_t* text);

}  // namespace remplacer::window
