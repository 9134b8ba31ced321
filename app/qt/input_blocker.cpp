/*
 * Swallows the user's input for the whole application from construction to destruction, through an
 * event filter on the application object, which must therefore exist at both moments.
 */
#include "app/qt/input_blocker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace remplacer::window {

namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputBlocker::InputBlocker() { QCoreApplication::instance()->installEventFilter(this); }

InputBlocker::~InputBlocker() { QCoreApplication::instance()->removeEventFilter(this); }

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
  // Input reaches a QWindow first, and Qt passes it on to a widget from there: stopping it at a
  // non-widget would also starve the allowed widget.
  if (!IsInput(event->type()) || !watched->isWidgetType()) return false;
  const auto* widget = static_cast<QWidget*>(watched);
  // True drops the event. isAncestorOf() is false for the widget itself, hence the separate
  // comparison.
  return allowed_ == nullptr || (widget != allowed_ && !allowed_->isAncestorOf(widget));
}

}  // namespace remplacer::window
