#include "app/open_dialog.h"

#include <QFileDialog>

namespace remplacer::window {

bool OpenDialog::Execute(QWidget* owner) {
  QFileDialog dialog(owner);
  // Qt's own dialog behaves the same on every desktop, and can be driven by the tests.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!file_name_.isEmpty()) dialog.selectFile(file_name_);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  file_name_ = chosen.first();
  return true;
}

}  // namespace remplacer::window
