#include "app/program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/end_signals.h"
#include "app/main_icon.h"
#include "app/unit1.h"

namespace remplacer::window {

int RunProgram() {
  // Qt's own texts (the open dialog's buttons and captions) in French, like ours.
  QTranslator qt_texts;
  if (qt_texts.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qt_texts);
  }
  QApplication::setWindowIcon(MainIcon());

  TForm1 Form1;
  // The session's end (Qt closes the windows) and these signals end the program
  // the same way closing the window does.
  EndOnSignals([&Form1] { Form1.EndProgram(); });
  Form1.show();
  return QApplication::exec();
}

}  // namespace remplacer::window
