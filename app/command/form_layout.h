#pragma once
// Where the main window and its controls stand, as they were designed.

namespace remplacer::window {

// A rectangle in pixels: its top-left corner and its size.
struct Place {
  int left, top, width, height;
};

// The window's outer place and size, frame included, on the screen; each
// control's place in the window's inside. Designed for a text height of
// kDesignedTextHeight pixels: the controls, and the Qt window's size, grow with
// a larger font (Scaled).
inline constexpr int kDesignedTextHeight = 13;
inline constexpr Place kForm1Place{317, 245, 459, 158};
// The arrow label's designed width holds "-->" only in the designed font: the
// windows widen it to its text.
inline constexpr Place kLabel1Place{212, 59, 12, 13};
inline constexpr Place kButton1Place{176, 8, 75, 25};
inline constexpr Place kEditFromPlace{80, 56, 121, 21};
inline constexpr Place kEditToPlace{240, 56, 121, 21};

// A designed length for a font whose text is `text_height` pixels high,
// rounded to the nearest.
constexpr int Scaled(int designed, int text_height) {
  return (designed * text_height + kDesignedTextHeight / 2) / kDesignedTextHeight;
}

constexpr Place Scaled(const Place& designed, int text_height) {
  return {Scaled(designed.left, text_height), Scaled(designed.top, text_height),
          Scaled(designed.width, text_height), Scaled(designed.height, text_height)};
}

}  // namespace remplacer::window
