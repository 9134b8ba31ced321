#include "app/qt/french_locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace remplacer::window {

void UseFrench() {
  const QLocale french(QLocale::French, QLocale::France);
  QLocale::setDefault(french);
  // Lives as long as the program: Qt keeps only a pointer to it.
  static QTranslator qt_texts;
  if (qt_texts.isEmpty() && qt_texts.load(french, QStringLiteral("qtbase"), QStringLiteral("_"),
                                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&qt_texts);
  }
}

}  // namespace remplacer::window
