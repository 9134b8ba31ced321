#pragma once

#include <QString>

class QWidget;

namespace remplacer::window {

// The open-file dialog of the window. It lists every file, takes a single file,
// and accepts a name typed for a file that does not exist (opening it is the
// command's business, which then says why it cannot). It remembers the path
// last chosen and offers it again the next time.
class OpenDialog {
 public:
  // Shows the dialog, modal, above `owner`. True when a file was chosen, false
  // when the user cancelled.
  bool Execute(QWidget* owner);

  // The full path last chosen.
  const QString& FileName() const { return file_name_; }

 private:
  QString file_name_;
};

}  // namespace remplacer::window
