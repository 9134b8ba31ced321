#pragma once
// The progress dialog of a long command, in Qt.

#include <QProgressDialog>

namespace remplacer::window {

// The dialog of a long command, above its window: "Remplacement en cours…" with
// a cancel button, then, once the new content is being committed, a text that
// says so and no way left to cancel (button, Escape or close box), since it would
// be ignored.
class ProgressDialog : public QProgressDialog {
 public:
  explicit ProgressDialog(QWidget* owner);

  void SetCommitting();

 protected:
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool committing_ = false;
};

}  // namespace remplacer::window
