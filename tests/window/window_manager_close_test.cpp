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

// Asks the window manager to close `window`, as `how` says.
void CloseThroughWindowManager(const QString& how, const QWidget& window) {
  const QString id = QString::number(window.winId());
  if (how == kCloseRequest) {
    QProcess::startDetached("wmctrl", {"-i", "-c", id});
  } else {
    QProcess::startDetached("xdotool", {"windowactivate", "--sync", id, "key", "alt+F4"});
  }
}

bool Framed(const QWidget& window) {
  return window.windowHandle() != nullptr && !window.windowHandle()->frameMargins().isNull();
}

// Once the progress dialog is gone, notes whether the window stayed, then
// closes it through the window manager.
void CloseWindowOnceCancelled(QWidget* form, QWidget* progress, bool* stayed) {
  auto* gone = new QTimer(form);
  QObject::connect(gone, &QTimer::timeout, form, [=, shown = QPointer<QWidget>(progress)] {
    if (shown != nullptr) return;
    gone->stop();
    *stayed = form->isVisible();
    CloseThroughWindowManager(kCloseRequest, *form);
  });
  gone->start(20);
}

// In the child: the whole program. The file is chosen; once the progress dialog
// shows (the command waits for the lock the parent holds), the main window is
// closed through the window manager, or the dialog is, then the window. The
// program must then end by itself.
void RunProgramAndCloseItsWindow(const QString& how, const QString& path) {
  bool stayed_after_cancel = false;
  ModalScript script({ChooseFile(path), [how, stayed = &stayed_after_cancel](QWidget* progress) {
                        QWidget* form = progress->parentWidget();
                        ASSERT_NE(form, nullptr);
                        // The manager closes only the windows it manages.
                        auto* framed = new QTimer(progress);
                        QObject::connect(framed, &QTimer::timeout, progress, [=] {
                          if (!Framed(*form) || !Framed(*progress)) return;
                          framed->stop();
                          if (how == kCloseProgress) {
                            CloseThroughWindowManager(kCloseRequest, *progress);
                            CloseWindowOnceCancelled(form, progress, stayed);
                          } else {
                            CloseThroughWindowManager(how, *form);
                          }
                        });
                        framed->start(20);
                      }});
  QTimer::singleShot(0, [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* button = window->findChild<QPushButton*>("Button1")) button->click();
    }
  });
  EXPECT_EQ(remplacer::window::RunProgram(), 0);
  EXPECT_EQ(script.remaining(), 0u);
  EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join("; ").toStdString();
  if (how == kCloseProgress) {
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
