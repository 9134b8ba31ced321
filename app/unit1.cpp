#include "app/unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>

#include "app/frame_watch.h"
#include "app/main_icon.h"
#include "app/replace_command.h"

namespace {

// value * numerator / denominator, rounded to the nearest.
int MulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  setWindowIcon(remplacer::window::MainIcon());
  ScaleToFont();
  // A label takes the size of its text, from its designed corner: the designed
  // 12 pixels hold "-->" only in the designed font.
  Label1->resize(Label1->sizeHint());
  // The designed size is the outer one, frame included, while Qt sizes the
  // inside: the frame comes off once the window system tells it.
  const QSize outer_size = size();
  remplacer::window::WhenFrameKnown(
      this, [this, outer_size](const QMargins& frame) { resize(outer_size.shrunkBy(frame)); });
  move(remplacer::window::ScreenPlace(this, property("designedPlace").toPoint()));
  Button1->installEventFilter(this);
  connect(Button1, &QPushButton::clicked, this, [this] {
    Button1Click(Button1);
    // The program was asked to end while the command ran.
    if (toolkit_.Ending()) {
      close();
      QCoreApplication::quit();
    }
  });
}

void TForm1::ScaleToFont() {
  const int designed = property("designedTextHeight").toInt();
  const int actual = QFontMetrics(font()).height();
  if (designed <= 0 || actual == designed) return;
  for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QRect place = control->geometry();
    control->setGeometry(MulDiv(place.x(), actual, designed), MulDiv(place.y(), actual, designed),
                         MulDiv(place.width(), actual, designed),
                         MulDiv(place.height(), actual, designed));
  }
  resize(MulDiv(width(), actual, designed), MulDiv(height(), actual, designed));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Enter presses the button that has the focus. Qt leaves that to default
  // buttons, and this window has none, so that Enter in a field does nothing.
  if (watched == Button1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad's Enter comes with the keypad modifier.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat() &&
        modifiers == Qt::NoModifier) {
      Button1->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::Button1Click(QObject* /*Sender*/) {
  remplacer::window::RunReplaceCommand(toolkit_, EditFrom->text().toStdU16String(),
                                       EditTo->text().toStdU16String());
}

bool TForm1::ReadyToEnd() { return toolkit_.RequestEnd(); }

void TForm1::closeEvent(QCloseEvent* event) {
  if (!ReadyToEnd()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}
