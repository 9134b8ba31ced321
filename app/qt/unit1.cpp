#include "app/qt/unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>

#include "app/command/control_texts.h"
#include "app/command/form_layout.h"
#include "app/command/replace_command.h"
#include "app/qt/frame_watch.h"
#include "app/qt/main_icon.h"

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  setWindowIcon(remplacer::window::MainIcon());
  DescribeControls();
  PlaceControls();
  // A label takes the size of its text, from its designed corner: the designed
  // 12 pixels hold "-->" only in the designed font.
  Label1->resize(Label1->sizeHint());
  // The designed size is the outer one, frame included, while Qt sizes the
  // inside: the frame comes off once the window system tells it.
  const QSize outer_size = size();
  remplacer::window::WhenFrameKnown(
      this, [this, outer_size](const QMargins& frame) { resize(outer_size.shrunkBy(frame)); });
  const remplacer::window::Place& place = remplacer::window::kForm1Place;
  move(remplacer::window::ScreenPlace(this, QPoint(place.left, place.top)));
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

void TForm1::DescribeControls() {
  using namespace remplacer::window;
  const auto describe = [](QWidget* control, const ControlTexts& texts) {
    control->setAccessibleName(QString::fromUtf8(texts.accessible_name));
    control->setToolTip(QString::fromUtf8(texts.tooltip));
  };
  describe(Button1, kButton1Texts);
  describe(EditFrom, kEditFromTexts);
  describe(EditTo, kEditToTexts);
}

void TForm1::PlaceControls() {
  using namespace remplacer::window;
  const int text_height = QFontMetrics(font()).height();
  const auto place = [text_height](QWidget* control, const Place& designed) {
    const Place scaled = Scaled(designed, text_height);
    control->setGeometry(scaled.left, scaled.top, scaled.width, scaled.height);
  };
  place(Label1, kLabel1Place);
  place(Button1, kButton1Place);
  place(EditFrom, kEditFromPlace);
  place(EditTo, kEditToPlace);
  resize(Scaled(kForm1Place.width, text_height), Scaled(kForm1Place.height, text_height));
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
