#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "app/qt/program.h"
#include "child_test.h"
#include "modal_script.h"

namespace {

// Set in the child process: how it is told to end, and the file it works on.
constexpr char kEndByVariable[] = "REMPLACER_TEST_END_BY";
constexpr char kEndFileVariable[] = "REMPLACER_TEST_END_FILE";

constexpr char kQuit[] = "quit";
constexpr char kClose[] = "close";

// Asks the program to end as `how` says: a signal's number; kQuit for the
// desktop session ending, which Qt turns into a request to quit from its event
// loop; kClose for the window's close box.
void AskToEnd(const QString& how, QWidget* main_window) {
  if (how == kQuit) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
  } else if (how == kClose) {
    QMetaObject::invokeMethod(main_window, &QWidget::close, Qt::QueuedConnection);
  } else {
    kill(getpid(), how.toInt());
  }
}

QByteArray Content() {
  QByteArray content;
  while (content.size() < 16 * 1024 * 1024) content += "extern EXTERN\n";
  return content;
}

TEST(EndProgram, WhileACommandRunsTheFileStaysWholeAndTheProgramEnds) {
  if (qEnvironmentVariableIsSet(kEndByVariable)) {
    // In the child: the whole program; the end is asked for as the file is chosen.
    const QString how = qEnvironmentVariable(kEndByVariable);
    const QString path = qEnvironmentVariable(kEndFileVariable);
    ModalScript script({[&](QWidget* window) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      ASSERT_NE(dialog, nullptr);
      AskToEnd(how, dialog->parentWidget());
      dialog->selectFile(path);
      static_cast<QDialog*>(dialog)->accept();
    }});
    QTimer::singleShot(0, [] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* button = window->findChild<QPushButton*>("Button1")) button->click();
      }
    });
    EXPECT_EQ(remplacer::window::RunProgram(), 0);
    EXPECT_EQ(script.remaining(), 0u);
    EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join("; ").toStdString();
    return;
  }

  const QByteArray before = Content();
  QByteArray after = before;
  after.replace("\n", "\r\n").replace("EXTERN", "EXTERNE").replace("extern", "EXTERNE");
  const std::pair<const char*, QString> cases[] = {
      {"SIGTERM", QString::number(SIGTERM)},
      {"SIGHUP", QString::number(SIGHUP)},
      {"SIGINT", QString::number(SIGINT)},
      {"session end", kQuit},
      {"window closed", kClose},
  };
  for (const auto& [name, how] : cases) {
    SCOPED_TRACE(name);
    QTemporaryDir folder;
    const QString path = folder.filePath("long.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(before);
    file.close();

    QProcessEnvironment environment;
    environment.insert(kEndByVariable, how);
    environment.insert(kEndFileVariable, path);
    const ChildTest child = RunTestInChild(
        "EndProgram.WhileACommandRunsTheFileStaysWholeAndTheProgramEnds", environment);
    EXPECT_TRUE(child.passed()) << child.output.toStdString();

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray now = file.readAll();
    file.close();
    EXPECT_TRUE(now == before || now == after) << "the file is neither the old nor the new one";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"long.txt"});
  }
}

}  // namespace
