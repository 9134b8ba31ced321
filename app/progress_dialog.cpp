/*
 * A progress dialog that can be cancelled until SetCommitting sets committing_; from then on
 * reject and closeEvent keep it open.
 */
#include "app/progress_dialog.h"

#include <QCloseEvent>
#include <QPushButton>

#include "app/application_title.h"

namespace remplacer::window {

namespace {
constexpr int kSteps = 1000;
}

ProgressDialog::ProgressDialog(QWidget* owner)
    : QProgressDialog(QStringLiteral("Remplacement en cours…"), QStringLiteral("Annuler"), 0,
                      kSteps, owner) {
  setObjectName("ProgressDialog");
  setWindowTitle(ApplicationTitle());
  setWindowModality(Qt::ApplicationModal);
  setAutoReset(false);
  setAutoClose(false);
  setMinimumDuration(0);
  setValue(0);
}

void ProgressDialog::SetCommitting() {
  // Repeated calls change nothing.
  if (committing_) return;
  committing_ = true;
  setLabelText(QStringLiteral("Enregistrement du fichier en cours…"));
  if (auto* cancel = findChild<QPushButton*>()) cancel->setEnabled(false);
}

void ProgressDialog::reject() {
  // Escape can arrive here without a close event, so disabling the button and guarding closeEvent
  // would not be enough.
  if (!committing_) QProgressDialog::reject();
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
  if (committing_) {
    event->ignore();
    return;
  }
  // QProgressDialog treats a close as a cancel.
  QProgressDialog::closeEvent(event);
}

}  // namespace remplacer::window
