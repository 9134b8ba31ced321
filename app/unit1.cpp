#include "app/unit1.h"

#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QShowEvent>
#include <QWindow>
#include <string>

#include "app/failure_display.h"
#include "app/main_icon.h"
#include "app/message_dialog.h"
#include "replace/code_page.h"
#include "replace/replace_in_file.h"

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
  designed_outer_size_ = size();
  move(property("designedPlace").toPoint());
  Button1->installEventFilter(this);
  connect(Button1, &QPushButton::clicked, this,
          [this] { remplacer::window::RunGuarded(this, [this] { Button1Click(Button1); }); });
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

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_) return;
  placed_ = true;
  // The designed size is the outer one; Qt sizes the inside. Where the window
  // system already tells the frame, take it off.
  const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  if (!frame.isNull()) {
    resize(designed_outer_size_.width() - frame.left() - frame.right(),
           designed_outer_size_.height() - frame.top() - frame.bottom());
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Enter presses the button that has the focus. Qt leaves that to default
  // buttons, and this window has none, so that Enter in a field does nothing.
  if (watched == Button1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat() &&
        key->modifiers() == Qt::NoModifier) {
      Button1->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::Button1Click(QObject* /*Sender*/) {
  if (!OpenDialog1.Execute(this)) return;
  const std::string path = QFile::encodeName(OpenDialog1.FileName()).toStdString();

  const remplacer::CodePage& code_page = remplacer::CodePage::System();
  const std::string find = code_page.Encode(EditFrom->text().toStdU16String());
  const std::string replacement = code_page.Encode(EditTo->text().toStdU16String());

  remplacer::ReplaceOutcome outcome;
  {
    remplacer::window::LongWork work(this, progress_delay_);
    remplacer::ReplaceOptions options;
    options.code_page = &code_page;
    options.progress = [&work](uint64_t done, uint64_t total) { work.Progress(done, total); };
    options.cancelled = [&work] { return work.Cancelled(); };
    outcome = remplacer::ReplaceInFile(path, find, replacement, options);
  }
  if (outcome.cancelled) return;
  remplacer::window::ShowMessageDialog(this, QStringLiteral("Traitement terminé"));
}
