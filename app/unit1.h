#pragma once

#include <QWidget>
#include <chrono>

#include "app/long_work.h"
#include "app/open_dialog.h"
#include "ui_unit1.h"

// The program's one window. Its controls (Label1, Button1, EditFrom, EditTo) come
// from the designed layout in unit1.ui and stay at their designed pixel places.
class TForm1 : public QWidget, public Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // The replacement command: asks for a file, replaces EditFrom's text by
  // EditTo's in it and confirms. Failures leave here; the button's connection
  // shows them.
  void Button1Click(QObject* Sender);

  remplacer::window::OpenDialog OpenDialog1;

  // How long a command runs before its progress dialog appears.
  void SetProgressDelay(std::chrono::milliseconds delay) { progress_delay_ = delay; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Scales the designed places when the font's text height is not the designed one.
  void ScaleToFont();

  std::chrono::milliseconds progress_delay_ = remplacer::window::LongWork::kDefaultDelay;
  QSize designed_outer_size_;
  bool placed_ = false;
};
