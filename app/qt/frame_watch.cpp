/*
 * Reports a window's frame margins once and converts screen positions to Qt's pixels.
 * WhenFrameKnown attaches an event filter that looks at the margins on show, move and resize,
 * passes on the first non-null ones and then deletes itself.
 */
#include "app/qt/frame_watch.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <cmath>

namespace remplacer::window {

namespace {

class FrameWatch : public QObject {
 public:
  FrameWatch(QWidget* window, std::function<void(const QMargins&)> known)
      : QObject(window), window_(window), known_(std::move(known)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == window_ && known_ &&
        (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize)) {
      const QWindow* handle = window_->windowHandle();
      const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
      if (window_->isVisible() && !frame.isNull()) {
        // Once only: later moves and sizes are the user's.
        const auto known = std::move(known_);
        // Emptied before the call, because `known` may move the window and so re-enter this
        // filter.
        known_ = nullptr;
        known(frame);
        // Deferred, since this object's own method is still running.
        deleteLater();
      }
    }
    return false;
  }

 private:
  QWidget* window_;
  std::function<void(const QMargins&)> known_;
};

}  // namespace

void WhenFrameKnown(QWidget* window, std::function<void(const QMargins& frame)> known) {
  // The window is the watch's parent and deletes it if no frame ever comes.
  new FrameWatch(window, std::move(known));
}

QPoint ScreenPlace(const QWidget* window, const QPoint& screen_place) {
  const qreal ratio = window->devicePixelRatioF();
  // At a ratio of 1.5, 317 becomes 211.
  return {static_cast<int>(std::lround(screen_place.x() / ratio)),
          static_cast<int>(std::lround(screen_place.y() / ratio))};
}

}  // namespace remplacer::window
