/*
 * Shows the text unchanged in the message dialog with the stop icon.
 */
#include "app/qt/failure_display.h"

#include "app/qt/message_dialog.h"

namespace remplacer::window {

void ShowFailure(QWidget* owner, const QString& text) {
  ShowMessageDialog(owner, text, MessageIcon::kStop);
}

}  // namespace remplacer::window
