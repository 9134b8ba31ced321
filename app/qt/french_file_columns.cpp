/*
 * Rewrites the display text of sizes, folder types and dates when the source model is a
 * QFileSystemModel; other columns, roles and source models keep what the base class returns.
 */
#include "app/qt/french_file_columns.h"

#include <QFileSystemModel>
#include <QLocale>

namespace remplacer::window {

namespace {
// QFileSystemModel's columns.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;
}  // namespace

QVariant FrenchFileColumns::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (role != Qt::DisplayRole || files == nullptr) return QIdentityProxyModel::data(index, role);
  // The file model understands only its own indexes, so the proxy's index is mapped before asking
  // it.
  const QModelIndex source = mapToSource(index);
  const QLocale french(QLocale::French, QLocale::France);
  switch (index.column()) {
    case kSizeColumn:
      return files->isDir(source) ? QString() : french.formattedDataSize(files->size(source));
    case kTypeColumn:
      if (files->isDir(source)) return QStringLiteral("Dossier");
      // A file's type keeps the source model's text.
      break;
    case kDateColumn:
      return french.toString(files->lastModified(source), QLocale::ShortFormat);
    default:
      break;
  }
  return QIdentityProxyModel::data(index, role);
}

}  // namespace remplacer::window
