#pragma once
// Breaking a message into lines that fit its box.

#include <QString>
#include <QTextLayout>
#include <QWidget>

namespace remplacer::window {

// The text of a message box: plain text broken into lines no wider than
// `line_width`, at word boundaries where it can be and anywhere inside a piece
// too long for one line, so that every character shows. It takes the width of
// its longest line.
class MessageText : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text CONSTANT)

 public:
  MessageText(const QString& text, int line_width, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  QSize sizeHint() const override { return size_; }
  QSize minimumSizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QTextLayout layout_;
  QSize size_;
};

}  // namespace remplacer::window
