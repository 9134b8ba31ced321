#pragma once
// The program's window, in Qt.

#include <QWidget>
#include <chrono>

#include "app/qt/open_dialog.h"
#include "app/qt/qt_command_toolkit.h"
#include "ui_unit1.h"

// The program's one window. Its controls (Label1, Button1, EditFrom, EditTo) come
// from unit1.ui, and stand at their designed pixel places, from
// app/command/form_layout.h, which the Win32 window shares.
class TForm1 : public QWidget, public Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // The replacement command: asks for a file, replaces EditFrom's text by
  // EditTo's in it and confirms, or shows why it could not.
  void Button1Click(QObject* Sender);

  // The program is to end. True when it may end now; otherwise a command is
  // running: it is stopped, or finishes when it is already committing the
  // file, and the window closes after it.
  bool ReadyToEnd();

  remplacer::window::OpenDialog OpenDialog1;

  // How long a command runs before its progress dialog appears.
  void SetProgressDelay(std::chrono::milliseconds delay) { toolkit_.SetProgressDelay(delay); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Names the controls for assistive technology and gives them tooltips.
  void DescribeControls();
  // Gives the window and its controls their designed places, scaled when the
  // font's text height is not the designed one.
  void PlaceControls();

  remplacer::window::QtCommandToolkit toolkit_{this, OpenDialog1};
};
