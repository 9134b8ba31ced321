/*
 * Breaks the text into lines once, in the constructor, and records the size they take; painting
 * then only draws the finished layout.
 */
#include "app/qt/message_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace remplacer::window {

MessageText::MessageText(const QString& text, int line_width, QWidget* parent)
    : QWidget(parent), text_(text) {
  // A line break in the text (a file name may hold one) starts a new line.
  QString shown = text;
  // QTextLayout does not break at '\n' but does at a line separator. text_ and the accessible name
  // keep the original character.
  shown.replace(u'\n', QChar::LineSeparator);
  layout_.setText(shown);
  layout_.setFont(font());
  setAccessibleName(text);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout_.setTextOption(option);
  const int leading = QFontMetrics(font()).leading();
  qreal height = 0;
  qreal widest = 0;
  layout_.beginLayout();
  for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
    line.setLineWidth(line_width);
    line.setPosition(QPointF(0, height));
    // Lines of height 15 with a leading of 2 stand at 0, 17 and 34, and three of them make 51.
    height += line.height() + leading;
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout_.endLayout();
  // Rounded up so that no fraction is cut off: a widest line of 120.3 takes 121 pixels.
  size_ = QSize(static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(height)));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MessageText::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  layout_.draw(&painter, QPointF(0, 0));
}

}  // namespace remplacer::window
