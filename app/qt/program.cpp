#include "app/qt/program.h"

#include <QApplication>

#include "app/qt/end_signals.h"
#include "app/qt/french_locale.h"
#include "app/qt/main_icon.h"
#include "app/qt/unit1.h"

namespace remplacer::window {

namespace {

// Qt ends the program at the desktop session's end by asking it to quit. A
// command still running must end first: it is stopped, or finishes when it is
// already committing, and the window closes after it.
class QuitAfterCommand : public QObject {
 public:
  explicit QuitAfterCommand(TForm1& form) : form_(form) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    return watched == QCoreApplication::instance() && event->type() == QEvent::Quit &&
           !form_.ReadyToEnd();
  }

 private:
  TForm1& form_;
};

}  // namespace

int RunProgram() {
  UseFrench();
  QApplication::setWindowIcon(MainIcon());

  TForm1 Form1;
  QuitAfterCommand quit_after_command(Form1);
  EndOnSignals([] { QCoreApplication::quit(); });
  Form1.show();
  return QApplication::exec();
}

}  // namespace remplacer::window
