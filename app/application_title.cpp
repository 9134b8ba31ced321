#include "app/application_title.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace remplacer::window {

QString ApplicationTitle(const QString& executable_path) {
  QString title = QFileInfo(executable_path).fileName();
  const qsizetype dot = title.indexOf(u'.');
  if (dot >= 0) title.truncate(dot);
  if (title.size() <= 1) return title;
  // The first character keeps its case even when it is half of a surrogate pair:
  // the other half is not a letter, so lower-casing the rest leaves it whole.
  return title.left(1) + title.mid(1).toLower();
}

QString ApplicationTitle() { return ApplicationTitle(QCoreApplication::applicationFilePath()); }

}  // namespace remplacer::window
