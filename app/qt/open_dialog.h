#pragma once
// The open-file dialog, in Qt.

#include <QString>
#include <memory>

class QFileDialog;
class QWidget;

namespace remplacer::window {

// The open-file dialog of the window. It lists every file, takes a single file,
// and accepts a name typed for a file that does not exist (opening it is the
// command's business, which then says why it cannot). It remembers the path
// last chosen and offers it again the next time. What else it learns as it is
// used (folders visited, view, sizes) it keeps in memory for the run only.
class OpenDialog {
 public:
  OpenDialog();
  ~OpenDialog();
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;

  // Shows the dialog, modal, above `owner`. True when a file was chosen, false
  // when the user cancelled.
  bool Execute(QWidget* owner);

  // The full path last chosen.
  const QString& file_name() const { return file_name_; }

 private:
  std::unique_ptr<QFileDialog> dialog_;
  QString file_name_;
};

}  // namespace remplacer::window
