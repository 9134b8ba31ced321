/*
 * Drives dialogs from inside their own event loops. A filter on the application sees a window
 * being shown and queues a zero-delay timer, which hands the window to the step at the front of
 * the queue. The step checks the window's type, reads or changes it and closes it, and that lets
 * the blocked call that opened it return. Results leave through pointers held by the steps, so
 * their targets must live until the script has run.
 */
#include "modal_script.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

void Dismiss(QWidget* window) {
  if (auto* dialog = qobject_cast<QDialog*>(window)) {
    dialog->reject();
  } else {
    window->close();
  }
}

// Returns null after recording a failure and closing the wrong window, so the calling step only
// has to return. Left open, that window would keep its event loop, and the test, waiting.
template <typename Dialog>
Dialog* Expect(QWidget* window, const char* what) {
  auto* dialog = qobject_cast<Dialog*>(window);
  if (dialog == nullptr) {
    ADD_FAILURE() << "expected " << what << ", got " << window->metaObject()->className() << " \""
                  << window->windowTitle().toStdString() << "\"";
    Dismiss(window);
  }
  return dialog;
}

}  // namespace

ModalScript::ModalScript(std::deque<Step> steps) : steps_(std::move(steps)) {
  qApp->installEventFilter(this);
}

ModalScript::~ModalScript() { qApp->removeEventFilter(this); }

bool ModalScript::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    // The progress dialog is not modal, so that the main window can still be
    // closed, but it is the only window that takes input while it shows.
    if (widget->isWindow() && (widget->isModal() || qobject_cast<QProgressDialog*>(widget))) {
      // Answered from the window's own event loop, once it runs.
      QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(widget)] { Answer(window); });
    }
  }
  // The event is observed and never consumed, so the window still handles its own Show.
  return false;
}

void ModalScript::Answer(QPointer<QWidget> window) {
  // The window may have been destroyed or hidden between its Show event and the timer; no step is
  // spent on it then.
  if (window == nullptr || !window->isVisible()) return;
  if (steps_.empty()) {
    // The text is read as a property of the child named "message", so its class need not be known
    // here; without such a child the window title stands in.
    const auto* message = window->findChild<QWidget*>("message");
    unexpected_ << window->metaObject()->className() + QStringLiteral(": ") +
                       (message != nullptr ? message->property("text").toString()
                                           : window->windowTitle());
    Dismiss(window);
    return;
  }
  // Taken off the queue before it runs: a step that processes events can bring Answer back for
  // another window, which must find the following step in front.
  Step step = std::move(steps_.front());
  steps_.pop_front();
  step(window);
}

ModalScript::Step ChooseFile(const QString& path, QString* offered) {
  return [path, offered](QWidget* window) {
    auto* dialog = Expect<QFileDialog>(window, "the open-file dialog");
    if (dialog == nullptr) return;
    // Read before selectFile replaces the selection; value(0) gives an empty string when nothing
    // is selected.
    if (offered != nullptr) *offered = dialog->selectedFiles().value(0);
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();  // public there, and virtual
  };
}

ModalScript::Step TypeFileName(const QString& text) {
  return [text](QWidget* window) {
    auto* dialog = Expect<QFileDialog>(window, "the open-file dialog");
    if (dialog == nullptr) return;
    // This is the object name of the field inside Qt's own dialog, so the step needs the widget
    // dialog, not a native one.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name == nullptr) {
      ADD_FAILURE() << "the open-file dialog has no file name field";
      dialog->reject();
      return;
    }
    name->setText(text);
    static_cast<QDialog*>(dialog)->accept();  // public there, and virtual
  };
}

ModalScript::Step CancelFileDialog() {
  return [](QWidget* window) {
    if (auto* dialog = Expect<QFileDialog>(window, "the open-file dialog")) dialog->reject();
  };
}

ModalScript::Step ReadMessage(ShownMessage* shown) {
  return [shown](QWidget* window) {
    auto* box = Expect<QDialog>(window, "a message box");
    if (box == nullptr) return;
    const auto* message = box->findChild<QWidget*>("message");
    shown->caption = box->windowTitle();
    shown->text = message != nullptr ? message->property("text").toString() : QString();
    shown->icon = box->findChild<QLabel*>("icon") != nullptr;
    const QPoint centre = box->frameGeometry().center();
    const QPoint screen_centre = box->screen()->availableGeometry().center();
    // The tolerance is the sum of both offsets: one pixel off in each direction gives 2 and
    // passes, three pixels off in one direction fails.
    shown->centred = (centre - screen_centre).manhattanLength() <= 2;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &escape);
    // sendEvent delivers at once, so visibility here already tells whether Escape closed the box.
    // If it did not, reject below ends its loop.
    shown->closed_by_escape = !box->isVisible();
    if (box->isVisible()) box->reject();
  };
}

ModalScript::Step CancelProgress(QString* label, QString* cancel_text) {
  return [label, cancel_text](QWidget* window) {
    auto* progress = Expect<QProgressDialog>(window, "the progress dialog");
    if (progress == nullptr) return;
    *label = progress->labelText();
    auto* button = progress->findChild<QPushButton*>();
    *cancel_text = button != nullptr ? button->text() : QString();
    if (button != nullptr) {
      button->click();
    } else {
      ADD_FAILURE() << "the progress dialog has no cancel button";
      progress->cancel();
    }
  };
}
