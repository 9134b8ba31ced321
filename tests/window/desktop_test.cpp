#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <cmath>
#include <functional>

#include "app/qt/application_title.h"
#include "app/qt/message_dialog.h"
#include "app/qt/unit1.h"
#include "designed_layout.h"
#include "modal_script.h"
#include "qstring_print.h"

// Under a real X server with a window manager, which frames windows only after
// they are shown, unlike Qt's offscreen platform. Run by with_desktop.sh.

namespace {

bool OnADesktop() { return QGuiApplication::platformName() == "xcb"; }

// Processes events until `done` holds; the bound only keeps a broken build from hanging.
bool ProcessUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 20'000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

bool Framed(const QWidget& window) {
  return window.windowHandle() != nullptr && !window.windowHandle()->frameMargins().isNull();
}

// A property of a window on the X server, as xprop prints it.
QString Property(const QWidget& window, const QString& name) {
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(window.winId()), name});
  xprop.waitForFinished();
  return QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
}

// The functions and decorations a window asks of the window manager in its
// Motif hints ("... = flags, functions, decorations, ...").
struct MotifHints {
  unsigned functions = 0;
  unsigned decorations = 0;
};
MotifHints ReadMotifHints(const QString& property) {
  const QStringList fields = property.section('=', 1).split(',');
  if (fields.size() < 3) return {};
  return {fields[1].trimmed().toUInt(nullptr, 16), fields[2].trimmed().toUInt(nullptr, 16)};
}

TEST(Desktop, TheWindowsOuterSizeAndPlaceAreTheDesignedOnesOnceFramed) {
  if (!OnADesktop()) GTEST_SKIP() << "needs an X server with a window manager";
  TForm1 form;
  form.show();
  ASSERT_TRUE(ProcessUntil([&] { return Framed(form); })) << "the window manager framed nothing";
  // Qt works in its scaled pixels, and rounds the frame's widths to them: with
  // a fractional scale, sizes and places can only come to the nearest pixel.
  const qreal ratio = form.devicePixelRatioF();
  const int slack = ratio == std::round(ratio) ? 0 : 1;
  const remplacer::window::Place& designed = remplacer::window::kForm1Place;
  const QSize outer = Designed(form, designed).size();
  auto outer_is_designed = [&] {
    const QSize size = form.frameGeometry().size();
    return std::abs(size.width() - outer.width()) <= slack &&
           std::abs(size.height() - outer.height()) <= slack;
  };
  ASSERT_TRUE(ProcessUntil(outer_is_designed))
      << "outer size " << form.frameGeometry().width() << "x" << form.frameGeometry().height()
      << ", designed " << outer.width() << "x" << outer.height();

  // The place is in the screen's own pixels, whatever Qt's scaling.
  const QPointF place = QPointF(form.frameGeometry().topLeft()) * ratio;
  EXPECT_LE(std::abs(place.x() - designed.left), slack)
      << "frame at x " << place.x() << ", ratio " << ratio;
  EXPECT_LE(std::abs(place.y() - designed.top), slack)
      << "frame at y " << place.y() << ", ratio " << ratio;
}

TEST(Desktop, AMessageBoxOffersOnlyToCloseFitsItsCaptionAndIsCentredByItsFrame) {
  if (!OnADesktop()) GTEST_SKIP() << "needs an X server with a window manager";
  TForm1 form;
  form.show();
  QString actions;
  MotifHints hints;
  QRect frame;
  QPoint screen_centre;
  int caption_needs = 0;
  ModalScript script({[&](QWidget* box) {
    ASSERT_TRUE(ProcessUntil([&] { return Framed(*box); }));
    // The centring that follows the framing.
    QApplication::processEvents();
    ASSERT_TRUE(ProcessUntil([&] {
      return (box->frameGeometry().center() - box->screen()->availableGeometry().center())
                 .manhattanLength() <= 2;
    })) << "not centred by its frame";
    frame = box->frameGeometry();
    screen_centre = box->screen()->availableGeometry().center();
    actions = Property(*box, "_NET_WM_ALLOWED_ACTIONS");
    hints = ReadMotifHints(Property(*box, "_MOTIF_WM_HINTS"));
    // The caption in bold, beside an icon and a close button of the title bar's height.
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    caption_needs = QFontMetrics(bold).horizontalAdvance(box->windowTitle()) +
                    2 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    box->close();
  }});
  remplacer::window::ShowMessageDialog(&form, "Traitement terminé");
  ASSERT_EQ(script.remaining(), 0u);

  // Close, and neither minimise nor maximise. Openbox draws those two buttons on
  // every dialog whatever its hints say, so the hints are what is checked.
  constexpr unsigned kAll = 0x1, kMinimize = 0x8, kMaximize = 0x10, kClose = 0x20;
  constexpr unsigned kMinimizeButton = 0x20, kMaximizeButton = 0x40;
  EXPECT_EQ(hints.functions & (kAll | kMinimize | kMaximize | kClose), kClose);
  EXPECT_EQ(hints.decorations & (kAll | kMinimizeButton | kMaximizeButton), 0u);
  EXPECT_TRUE(actions.contains("_NET_WM_ACTION_CLOSE")) << actions.toStdString();
  EXPECT_FALSE(actions.contains("MAXIMIZE")) << actions.toStdString();
  EXPECT_GE(frame.width(), caption_needs);
  EXPECT_LE((frame.center() - screen_centre).manhattanLength(), 2);
}

}  // namespace
