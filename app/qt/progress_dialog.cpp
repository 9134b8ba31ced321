#include "app/qt/progress_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>

#include "app/qt/application_title.h"

namespace remplacer::window {

namespace {
constexpr int kSteps = 1000;
}

ProgressDialog::ProgressDialog(QWidget* owner)
    : QProgressDialog(QStringLiteral("Remplacement en cours…"), QStringLiteral("Annuler"), 0,
                      kSteps, owner) {
  setObjectName("ProgressDialog");
  setWindowTitle(ApplicationTitle());
  // Not modal: Qt drops the window manager's close request for a window that a
  // modal dialog blocks, and closing the main window must end a running command.
  // The command's InputBlocker keeps every other input away instead.
  setWindowModality(Qt::NonModal);
  setAutoReset(false);
  setAutoClose(false);
  setMinimumDuration(0);
  setValue(0);
}

void ProgressDialog::SetCommitting() {
  if (committing_) return;
  committing_ = true;
  setLabelText(QStringLiteral("Enregistrement du fichier en cours…"));
  if (auto* cancel = findChild<QPushButton*>()) cancel->setEnabled(false);
  // The dialog's own Escape shortcut cancels without asking reject().
  for (auto* shortcut : findChildren<QShortcut*>()) shortcut->setEnabled(false);
}

void ProgressDialog::keyPressEvent(QKeyEvent* event) {
  if (committing_ && event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QProgressDialog::keyPressEvent(event);
}

void ProgressDialog::reject() {
  if (!committing_) QProgressDialog::reject();
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
  if (committing_) {
    event->ignore();
    return;
  }
  QProgressDialog::closeEvent(event);
}

}  // namespace remplacer::window
