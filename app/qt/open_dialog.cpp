#include "app/qt/open_dialog.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QSettings>
#include <QTreeView>
#include <algorithm>

#include "app/qt/french_file_columns.h"

namespace remplacer::window {

namespace {

// Qt's file dialog reads its history, last folder and view from Qt's own
// settings file and writes them back when it is destroyed. This program keeps
// no settings: that file is looked for under a device, where no file can be, so
// it is neither read nor written.
void KeepNoSettings() {
  static const bool kept = [] {
    const QString nowhere = QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, nowhere);
    return true;
  }();
  (void)kept;
}

// Qt sizes the list's columns for its English headings: each is widened to
// show its French heading whole ("Dernière modification").
void FitHeadings(QFileDialog& dialog) {
  auto* list = dialog.findChild<QTreeView*>("treeView");
  if (list == nullptr) return;
  QHeaderView* header = list->header();
  for (int section = 0; section < header->count(); ++section) {
    header->resizeSection(section,
                          std::max(header->sectionSize(section), header->sectionSizeHint(section)));
  }
}

}  // namespace

OpenDialog::OpenDialog() { KeepNoSettings(); }

OpenDialog::~OpenDialog() = default;

bool OpenDialog::Execute(QWidget* owner) {
  if (!dialog_ || dialog_->parentWidget() != owner) {
    dialog_ = std::make_unique<QFileDialog>(owner);
    // Qt's own dialog behaves the same on every desktop, and can be driven by the tests.
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    dialog_->setFileMode(QFileDialog::AnyFile);
    dialog_->setProxyModel(new FrenchFileColumns(dialog_.get()));
    FitHeadings(*dialog_);
  }
  if (!file_name_.isEmpty()) dialog_->selectFile(file_name_);
  if (dialog_->exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog_->selectedFiles();
  if (chosen.isEmpty()) return false;
  file_name_ = chosen.first();
  return true;
}

}  // namespace remplacer::window
