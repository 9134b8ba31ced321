/*
 * Opens the file dialog on a temporary folder with one subfolder and one small file, and checks
 * that headings, sizes, kinds and dates are in French. Execute blocks while the scripted step,
 * running in the dialog's event loop, copies what the list shows into local variables and rejects
 * the dialog. The checks run after Execute has returned.
 */
#include "app/qt/open_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>

#include "app/qt/french_locale.h"
#include "modal_script.h"
#include "qstring_print.h"

// Run under the C locale (LC_ALL=C), where Qt writes in English.

namespace {

// What the open dialog's list shows for one entry.
struct ListedEntry {
  QString size, type, date;
};

TEST(OpenDialog, ListsFilesInFrenchWhateverTheLocale) {
  remplacer::window::UseFrench();
  QTemporaryDir folder;
  ASSERT_TRUE(QDir(folder.path()).mkdir("sous-dossier"));
  QFile file(folder.filePath("texte.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("abc");
  file.close();

  QStringList headings;
  QList<bool> headings_fit;
  QMap<QString, ListedEntry> listed;
  ModalScript script({[&](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(folder.path());
    auto* list = dialog->findChild<QTreeView*>("treeView");
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* model = list->model();
    // Taken after setDirectory, which moves the view to another root; an earlier index would count
    // the rows of the previous folder.
    const QModelIndex root = list->rootIndex();
    // The list is read on another thread; the bound only keeps a broken build from hanging.
    QElapsedTimer clock;
    clock.start();
    while (model->rowCount(root) < 2 && clock.elapsed() < 20'000) QApplication::processEvents();
    // One more pass lets events queued by the last rows, such as a new layout, be handled before
    // texts and widths are read.
    QApplication::processEvents();
    for (int row = 0; row < model->rowCount(root); ++row) {
      auto text = [&](int column) { return model->index(row, column, root).data().toString(); };
      // Column 0, the name, is the key; columns 1 to 3 fill size, type and date in the order of
      // the struct's fields.
      listed[text(0)] = {text(1), text(2), text(3)};
    }
    QHeaderView* header = list->header();
    for (int section = 0; section < header->count(); ++section) {
      headings << model->headerData(section, Qt::Horizontal).toString();
      // A section narrower than its hint would show its heading shortened.
      headings_fit << (header->sectionSize(section) >= header->sectionSizeHint(section));
    }
    dialog->reject();
  }});
  QWidget owner;  // outlives the dialog, which it parents
  remplacer::window::OpenDialog dialog;
  EXPECT_FALSE(dialog.Execute(&owner));
  // Fatal, because the containers checked below are filled only by the step.
  ASSERT_EQ(script.remaining(), 0u);

  EXPECT_EQ(headings, QStringList({"Nom", "Taille", "Type", "Dernière modification"}));
  EXPECT_EQ(headings_fit, QList<bool>({true, true, true, true})) << "a heading is cut";
  ASSERT_TRUE(listed.contains("sous-dossier") && listed.contains("texte.txt"))
      << listed.keys().join(", ").toStdString();
  EXPECT_EQ(listed["sous-dossier"].type, "Dossier");
  EXPECT_EQ(listed["texte.txt"].size, "3 octets");
  EXPECT_EQ(listed["texte.txt"].type, "document texte brut");
  // Only the shape is checked, as the time of writing varies: a two-digit year or an AM/PM suffix
  // would fail.
  const QRegularExpression french_date(R"(^\d\d/\d\d/\d{4} \d\d:\d\d$)");
  EXPECT_TRUE(french_date.match(listed["texte.txt"].date).hasMatch())
      << listed["texte.txt"].date.toStdString();
}

}  // namespace
