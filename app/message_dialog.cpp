#include "app/message_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "app/application_title.h"

namespace remplacer::window {

namespace {

// Centred once shown, when the window system has put its frame around it.
class CentredDialog : public QDialog {
 public:
  using QDialog::QDialog;

 protected:
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    QRect place = frameGeometry();
    place.moveCenter(screen()->availableGeometry().center());
    move(place.topLeft());
  }
};

}  // namespace

void ShowMessageDialog(QWidget* owner, const QString& text, MessageIcon icon) {
  CentredDialog box(owner);
  box.setObjectName("MessageDialog");
  box.setWindowTitle(ApplicationTitle());
  box.setWindowModality(Qt::ApplicationModal);

  QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  const QRect screen_area = screen->availableGeometry();

  auto* row = new QHBoxLayout;
  if (icon == MessageIcon::kStop) {
    auto* picture = new QLabel;
    picture->setObjectName("icon");
    const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    picture->setPixmap(
        box.style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &box).pixmap(side));
    picture->setAlignment(Qt::AlignTop);
    row->addWidget(picture);
  }
  auto* message = new QLabel(text);
  message->setObjectName("message");
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  // A wrapping label picks a narrow width of its own; give it the text's own
  // width so that only text longer than half the screen wraps.
  const int wrap_width = screen_area.width() / 2;
  const int text_width = QFontMetrics(message->font()).horizontalAdvance(text) + 1;
  message->setMinimumWidth(std::min(text_width, wrap_width));
  message->setMaximumWidth(wrap_width);
  row->addWidget(message, 1);

  auto* ok = new QPushButton("OK");
  ok->setObjectName("ok");
  ok->setDefault(true);  // Enter; QDialog already takes Escape as a close
  QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

  auto* column = new QVBoxLayout(&box);
  column->addLayout(row);
  column->addWidget(ok, 0, Qt::AlignHCenter);
  column->setSizeConstraint(QLayout::SetFixedSize);

  box.exec();
}

}  // namespace remplacer::window
