#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <deque>

#include "app/qt/program.h"
#include "child_test.h"
#include "modal_script.h"

// Closing the window the way a desktop does it: the window manager sends
// WM_DELETE_WINDOW, which Qt drops for a window that a modal dialog blocks.
// Run by with_desktop.sh, under openbox.

namespace {

constexpr char kCloseByVariable[] = "REMPLACER_TEST_CLOSE_BY";
constexpr char kCloseFileVariable[] = "REMPLACER_TEST_CLOSE_FILE";

constexpr char kCloseRequest[] = "wmctrl";  // _NET_CLOSE_WINDOW, as a taskbar or pager sends it
constexpr char kCloseKey[] = "alt+F4";      // openbox's own key for closing the active window
// The progress dialog's own close box: it cancels the command, and the window stays.
constexpr char kCloseProgress[] = "progress";

// Asks the window manager to close `window`, as `how` says. Alt+F4 closes the
// window that has the focus, and a window that a modal dialog blocks hands the
// focus on to the dialog, so that a press may close the progress dialog first
// (which cancels the command and leaves the window). The window is activated
// and the key pressed again, a moment apart, until the window is gone.
void CloseThroughWindowManager(const QString& how, QWidget& window) {
  const QString id = QString::number(window.winId());
  if (how == kCloseRequest) {
    QProcess::startDetached("wmctrl", {"-i", "-c", id});
    return;
  }
  auto* press = new QTimer(&window);
  QObject::connect(press, &QTimer::timeout, &window, [id, &window] {
    if (!window.isActiveWindow()) {
      QProcess::startDetached("xdotool", {"windowactivate", id});
      return;
    }
    QProcess::startDetached("xdotool", {"key", "alt+F4"});
  });
  press->start(300);
}

bool Framed(const QWidget& window) {
  return window.windowHandle() != nullptr && !window.windowHandle()->frameMargins().isNull();
}

// Once no dialog is left, notes whether the window stayed, then closes it
// through the window manager.
void CloseWindowOnceAlone(QWidget* form, bool* stayed) {
  auto* alone = new QTimer(form);
  QObject::connect(alone, &QTimer::timeout, form, [=] {
    if (QApplication::activeModalWidget() != nullptr) return;
    alone->stop();
    *stayed = form->isVisible();
    CloseThroughWindowManager(kCloseRequest, *form);
  });
  alone->start(20);
}

// The step for the progress dialog: once the window manager frames it and the
// main window, closes one of them as `how` says. Notes the main window in `form`.
ModalScript::Step CloseOnceFramed(const QString& how, QPointer<QWidget>* form) {
  return [how, form](QWidget* progress) {
    QWidget* window = progress->parentWidget();
    ASSERT_NE(window, nullptr);
    *form = window;
    // The manager closes only the windows it manages.
    auto* framed = new QTimer(progress);
    QObject::connect(framed, &QTimer::timeout, progress, [=] {
      if (!Framed(*window) || !Framed(*progress)) return;
      framed->stop();
      if (how == kCloseProgress) {
        CloseThroughWindowManager(kCloseRequest, *progress);
      } else {
        CloseThroughWindowManager(how, *window);
      }
    });
    framed->start(20);
  };
}

// In the child: the whole program. The file is chosen; once the progress dialog
// shows (the command waits for the lock the parent holds), the main window is
// closed through the window manager, or the dialog is, which cancels the
// command and says so, then the window. The program must then end by itself.
void RunProgramAndCloseItsWindow(const QString& how, const QString& path) {
  bool stayed_after_cancel = false;
  ShownMessage cancel_message;
  QPointer<QWidget> form;
  std::deque<ModalScript::Step> steps{ChooseFile(path), CloseOnceFramed(how, &form)};
  if (how == kCloseProgress) {
    steps.push_back([&](QWidget* box) {
      const ModalScript::Step read = ReadMessage(&cancel_message);
      read(box);
      CloseWindowOnceAlone(form, &stayed_after_cancel);
    });
  }
  ModalScript script(std::move(steps));
  QTimer::singleShot(0, [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* button = window->findChild<QPushButton*>("Button1")) button->click();
    }
  });
  EXPECT_EQ(remplacer::window::RunProgram(), 0);
  EXPECT_EQ(script.remaining(), 0u);
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join("; ").toStdString();
  if (how == kCloseProgress) {
    EXPECT_EQ(cancel_message.text, "Traitement annulé : le fichier n'a pas été modifié.");
    EXPECT_TRUE(stayed_after_cancel) << "closing the progress dialog closed the window";
  }
}

TEST(Desktop, ClosingTheWindowThroughTheWindowManagerStopsACommandAndEndsTheProgram) {
  if (qEnvironmentVariableIsSet(kCloseByVariable)) {
    RunProgramAndCloseItsWindow(qEnvironmentVariable(kCloseByVariable),
                                qEnvironmentVariable(kCloseFileVariable));
    return;
  }
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a window manager";

  const QByteArray before = "extern EXTERN\n";
  for (const char* how : {kCloseRequest, kCloseKey, kCloseProgress}) {
    SCOPED_TRACE(how);
    QTemporaryDir folder;
    const QString path = folder.filePath("locked.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(before);
    file.close();
    // Held for the whole run: the command waits for it, so it is still running
    // whenever the close comes, however fast the machine.
    const int lock = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    QProcessEnvironment environment;
    environment.insert(kCloseByVariable, how);
    environment.insert(kCloseFileVariable, path);
    const ChildTest child = RunTestInChild(
        "Desktop.ClosingTheWindowThroughTheWindowManagerStopsACommandAndEndsTheProgram",
        environment);
    close(lock);
    EXPECT_TRUE(child.passed()) << child.output.toStdString();

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the stopped command wrote the file";
    file.close();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"locked.txt"});
  }
}

}  // namespace
