/*
 * Shows a progress dialog once the work has lasted for the delay. Progress and Cancelled both go
 * through Shown, which creates the dialog on the first call after that time, counted from the
 * constructor. Both also process events, so the dialog repaints and takes clicks.
 */
#include "app/long_work.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <algorithm>

#include "app/application_title.h"

namespace remplacer::window {

namespace {
constexpr int kSteps = 1000;
}

LongWork::LongWork(QWidget* owner, std::chrono::milliseconds delay) : owner_(owner), delay_(delay) {
  clock_.start();
}

LongWork::~LongWork() = default;

bool LongWork::Shown() {
  if (dialog_) return true;
  if (clock_.elapsed() < delay_.count()) return false;
  dialog_ = std::make_unique<QProgressDialog>(QStringLiteral("Remplacement en cours…"),
                                              QStringLiteral("Annuler"), 0, kSteps, owner_);
  dialog_->setObjectName("ProgressDialog");
  dialog_->setWindowTitle(ApplicationTitle());
  dialog_->setWindowModality(Qt::ApplicationModal);
  // Otherwise reaching kSteps would reset and hide the dialog.
  dialog_->setAutoReset(false);
  dialog_->setAutoClose(false);
  dialog_->setMinimumDuration(0);
  dialog_->setValue(0);
  dialog_->show();
  return true;
}

void LongWork::Progress(uint64_t done, uint64_t total) {
  if (!Shown()) return;
  if (total > 0) {
    // Scaled to kSteps: 512 of 2048 gives 250.
    dialog_->setValue(static_cast<int>(std::min<uint64_t>(done, total) * kSteps / total));
  }
  QCoreApplication::processEvents();
}

bool LongWork::Cancelled() {
  if (!Shown()) return false;
  // Delivers a pending click on "Annuler" before wasCanceled is read.
  QCoreApplication::processEvents();
  return dialog_->wasCanceled();
}

}  // namespace remplacer::window
