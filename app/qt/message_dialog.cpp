#include "app/qt/message_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/qt/application_title.h"
#include "app/qt/frame_watch.h"
#include "app/qt/message_text.h"

namespace remplacer::window {

namespace {

// Room the window manager takes beside a box's inside, and beside the caption in
// its title bar: its icon and buttons, each about as wide as the bar is high
// (some managers draw minimise and maximise even when the box asks for a close
// button only). Neither is known before the box is shown: generous estimates.
constexpr int kFrameAllowance = 16;
constexpr int kTitleBarButtons = 5;

// The widest of the text's pieces that have no space to break at.
int WidestPiece(const QString& text, const QFontMetrics& metrics) {
  int widest = 0;
  for (const QString& piece : text.split(QRegularExpression(QStringLiteral("\\s+")))) {
    widest = std::max(widest, metrics.horizontalAdvance(piece));
  }
  return widest;
}

// Wide enough for the caption in the title bar's bold type, beside its buttons.
int CaptionWidth(const QDialog& box) {
  QFont title_font = QApplication::font("QMdiSubWindowTitleBar");
  title_font.setBold(true);
  const int buttons =
      kTitleBarButtons * box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  return QFontMetrics(title_font).horizontalAdvance(box.windowTitle()) + buttons;
}

}  // namespace

void ShowMessageDialog(QWidget* owner, const QString& text, MessageIcon icon) {
  QDialog box(owner);
  box.setObjectName("MessageDialog");
  box.setWindowTitle(ApplicationTitle());
  box.setWindowModality(Qt::ApplicationModal);
  // A message box offers to close it, and nothing else.
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowCloseButtonHint);

  QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  const QRect screen_area = screen->availableGeometry();

  auto* column = new QVBoxLayout(&box);
  auto* row = new QHBoxLayout;
  int beside_text = column->contentsMargins().left() + column->contentsMargins().right();
  if (icon == MessageIcon::kStop) {
    auto* picture = new QLabel;
    picture->setObjectName("icon");
    const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    picture->setPixmap(
        box.style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &box).pixmap(side));
    picture->setAlignment(Qt::AlignTop);
    row->addWidget(picture);
    beside_text += side + row->spacing();
  }
  // Lines break at half the screen's width; a piece with no space that is wider
  // widens the box, up to the whole screen, and beyond that breaks anywhere.
  const QFontMetrics metrics(box.font());
  const int widest_line = screen_area.width() - kFrameAllowance - beside_text;
  const int line_width =
      std::min(std::max(screen_area.width() / 2, WidestPiece(text, metrics) + 1), widest_line);
  auto* message = new MessageText(text, line_width);
  message->setObjectName("message");
  row->addWidget(message, 1);

  auto* ok = new QPushButton("OK");
  ok->setObjectName("ok");
  ok->setDefault(true);  // Enter; QDialog already takes Escape as a close
  QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

  column->addLayout(row);
  column->addWidget(ok, 0, Qt::AlignHCenter);
  column->setSizeConstraint(QLayout::SetFixedSize);
  // The layout fixes the box's size; a strut keeps it as wide as the caption needs.
  column->addStrut(std::min(CaptionWidth(box), screen_area.width() - kFrameAllowance) -
                   column->contentsMargins().left() - column->contentsMargins().right());

  // Centred on the screen by its frame once that is known; by its inside until then.
  auto centre = [&box, screen_area] {
    QRect place = box.frameGeometry();
    place.moveCenter(screen_area.center());
    box.move(place.topLeft());
  };
  box.adjustSize();
  centre();
  WhenFrameKnown(&box, [&centre](const QMargins&) { centre(); });

  box.exec();
}

}  // namespace remplacer::window
