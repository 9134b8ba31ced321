#include "app/failure_display.h"

#include <exception>
#include <new>

#include "app/message_dialog.h"
#include "replace/failure.h"

namespace remplacer::window {

QString WithFullStop(const QString& message) {
  // A character outside the first plane ends in a low surrogate, which is above
  // '.' as the character itself is: looking at the last code unit is enough.
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
  return message;
}

void ShowFailure(QWidget* owner, const QString& message) {
  ShowMessageDialog(owner, WithFullStop(message), MessageIcon::kStop);
}

void RunGuarded(QWidget* owner, const std::function<void()>& command) {
  QString message;
  try {
    command();
    return;
  } catch (const std::bad_alloc&) {
    message = QStringLiteral("Mémoire insuffisante");
  } catch (const Failure& failure) {
    message = QString::fromUtf8(failure.what());
  } catch (const std::exception& error) {
    // Not one of ours, but still better shown than let loose in the event loop.
    message = QString::fromLocal8Bit(error.what());
  }
  // Shown outside the handler, so the exception object is gone when the box opens.
  ShowFailure(owner, message);
}

}  // namespace remplacer::window
