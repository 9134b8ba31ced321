/*
 * Checks that the open-file dialog ignores a Qt settings file and leaves it alone. One test plays
 * two parts: the parent writes the file into a temporary configuration folder and runs the same
 * test in a child process pointed at it. The child opens the dialog twice and checks where and how
 * it opens; the parent then checks that both folders are as they were.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include "app/qt/unit1.h"
#include "child_test.h"
#include "modal_script.h"

namespace {

// Set in the child process, whose settings folder has a file for the dialog.
constexpr char kSettingsChildVariable[] = "REMPLACER_TEST_SETTINGS_CHILD";

constexpr char kSettingsFile[] = "QtProject.conf";
// The folder and view are ones the child can recognise: seeing either in the dialog means that
// this file was read.
const QByteArray kSettings =
    "[FileDialog]\n"
    "history=file:///usr/share\n"
    "lastVisited=file:///usr/share\n"
    "viewMode=List\n";

// Notes where the open-file dialog opens and in which view, then chooses `path`.
ModalScript::Step NoteAndChoose(const QString& path, QString* folder, bool* listed) {
  // The pointers are copied, not what they point to, so the caller's variables must outlive the
  // script.
  return [=](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    ASSERT_NE(dialog, nullptr);
    *folder = dialog->directory().absolutePath();
    *listed = dialog->viewMode() == QFileDialog::List;
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
  };
}

// Hidden entries are included so that a new dot file or dot folder is noticed too.
QStringList Everything(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(WindowSettings, TheDialogNeitherReadsNorWritesASettingsFile) {
  // The child runs the test under the same name, so this branch must come first and return;
  // otherwise it would start another child in turn.
  if (qEnvironmentVariableIsSet(kSettingsChildVariable)) {
    QTemporaryDir folder;
    const QString path = folder.filePath("a.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TForm1 form;
    form.show();
    QString opened_in;
    // Starts as true so that the check below fails if the step never sets it.
    bool listed = true;
    ShownMessage first, second;
    ModalScript script({NoteAndChoose(path, &opened_in, &listed), ReadMessage(&first),
                        ChooseFile(path), ReadMessage(&second)});
    form.Button1->click();
    // The second round opens the dialog after a first one was accepted and closed, so both opening
    // and closing get the chance to touch the settings.
    form.Button1->click();
    EXPECT_EQ(script.remaining(), 0u);
    EXPECT_NE(opened_in, "/usr/share") << "the dialog read the settings file";
    EXPECT_FALSE(listed) << "the dialog read the settings file";
    return;
  }

  QTemporaryDir config, home;
  QFile settings(config.filePath(kSettingsFile));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write(kSettings);
  settings.close();

  QProcessEnvironment environment;
  environment.insert(kSettingsChildVariable, "1");
  environment.insert("XDG_CONFIG_HOME", config.path());
  environment.insert("HOME", home.path());
  const ChildTest child =
      RunTestInChild("WindowSettings.TheDialogNeitherReadsNorWritesASettingsFile", environment);
  EXPECT_TRUE(child.passed()) << child.output.toStdString();

  EXPECT_EQ(Everything(config.path()), QStringList{kSettingsFile});
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_EQ(settings.readAll(), kSettings) << "the settings file was written";
  EXPECT_EQ(Everything(home.path()), QStringList{}) << "a file was written in the home folder";
}

}  // namespace
