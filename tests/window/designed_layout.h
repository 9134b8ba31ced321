#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QWidget>

#include "app/command/form_layout.h"

// The designed place of a control (or the window's size), scaled as the window
// scales it for its font, in proportion to the designed text height.
inline QRect Designed(const QWidget& form, const remplacer::window::Place& place) {
  const int actual = QFontMetrics(form.font()).height();
  const int designed = remplacer::window::kDesignedTextHeight;
  auto scale = [actual, designed](int v) { return (v * actual + designed / 2) / designed; };
  return {scale(place.left), scale(place.top), scale(place.width), scale(place.height)};
}
