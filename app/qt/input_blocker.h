#pragma once
// Keeping the user's input away from a window while a command runs.

#include <QObject>
#include <QPointer>

class QWidget;

namespace remplacer::window {

// While it lives, the program takes no keyboard, mouse or touch input except in
// `allowed` (when set) and its children. Painting, closing and every other event
// go on as usual. Unlike disabling the window, nothing changes on screen.
class InputBlocker : public QObject {
 public:
  InputBlocker();
  ~InputBlocker() override;

  void Allow(QWidget* allowed) { allowed_ = allowed; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> allowed_;
};

}  // namespace remplacer::window
