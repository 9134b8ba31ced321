#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QWidget>

// The designed place of a control (or the window's size), scaled as the window
// scales it for its font, whose designed text height is 13 pixels.
inline QRect Designed(const QWidget& form, int x, int y, int width, int height) {
  const int actual = QFontMetrics(form.font()).height();
  auto scale = [actual](int v) { return (v * actual + 13 / 2) / 13; };
  return {scale(x), scale(y), scale(width), scale(height)};
}
