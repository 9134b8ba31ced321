#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/main_icon.h"
#include "app/unit1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);

  // Qt's own texts (the open dialog's buttons and captions) in French, like ours.
  QTranslator qt_texts;
  if (qt_texts.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qt_texts);
  }
  QApplication::setWindowIcon(remplacer::window::MainIcon());

  TForm1 Form1;
  Form1.show();
  return QApplication::exec();
}
