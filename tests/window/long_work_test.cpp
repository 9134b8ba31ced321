/*
 * Checks how the window behaves while work runs on another thread and Run keeps the event loop
 * going. Each test prepares timers or a modal script first, because Run returns only when the work
 * is over. The two threads meet through atomic flags: the work waits in WaitUntil until the
 * window's side has acted, and results are compared after Run.
 */
#include "app/qt/long_work.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/qt/open_dialog.h"
#include "app/qt/qt_command_toolkit.h"
#include "modal_script.h"
#include "qstring_print.h"

namespace {

using remplacer::window::LongWork;
using remplacer::window::QtCommandToolkit;
using remplacer::window::WorkMonitor;
using namespace std::chrono_literals;

// On the work's thread: waits until `done` holds. The bound only keeps a broken
// build from hanging the run.
template <typename Condition>
bool WaitUntil(Condition done) {
  // 60,000 sleeps of at least 1 ms each: a condition that never holds fails after a minute or
  // more.
  for (int i = 0; i < 60'000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Counts the events of one kind that reach a widget.
class EventCounter : public QObject {
 public:
  EventCounter(QWidget* widget, QEvent::Type type) : type_(type) {
    widget->installEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) ++count;
    // False lets the event go on to the widget, so counting changes nothing in what is tested.
    return false;
  }

 private:
  QEvent::Type type_;
};

// The events are sent, not posted: they have been handled or refused by the time this returns, and
// the caller can check the effect at once.
void Click(QWidget* target) {
  const QPointF centre = QRectF(target->rect()).center();
  QMouseEvent press(QEvent::MouseButtonPress, centre, target->mapToGlobal(centre), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, centre, target->mapToGlobal(centre),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

void PressKey(QWidget* target, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

TEST(LongWork, TheWindowPaintsButTakesNoInputWhileTheWorkRuns) {
  QWidget window;
  auto* button = new QPushButton("Executer", &window);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  window.show();
  button->setFocus();
  EventCounter paints(&window, QEvent::Paint);

  std::atomic<bool> tried{false};
  // Fires only once Run processes events, hence while the work is waiting.
  QTimer::singleShot(0, [&] {
    Click(button);
    PressKey(button, Qt::Key_Space);
    // Forgets the paints caused by showing the window, so that only the update asked for here
    // counts.
    paints.count = 0;
    window.update();
    // Set from a second timer, not right away, to give the event loop a turn to paint before the
    // work is let go.
    QTimer::singleShot(0, [&] { tried = true; });
  });
  // With a delay of an hour the progress dialog never comes up, and the window alone is tested.
  LongWork work(&window, 1h);
  work.Run([&tried](WorkMonitor&) { EXPECT_TRUE(WaitUntil([&] { return tried.load(); })); });

  EXPECT_EQ(clicks, 0) << "the window took input while the work ran";
  EXPECT_GT(paints.count, 0) << "the window did not repaint while the work ran";
  Click(button);
  EXPECT_EQ(clicks, 1) << "the window takes no input after the work";
}

TEST(LongWork, AFailureOfTheWorkComesOutOfRun) {
  QWidget window;
  LongWork work(&window, 1h);
  // Thrown on the work's thread, where an uncaught exception would end the process: Run has to
  // carry it over to its caller.
  EXPECT_THROW(work.Run([](WorkMonitor&) { throw std::runtime_error("panne"); }),
               std::runtime_error);
}

TEST(LongWork, TheProgressDialogCancelsUntilTheContentIsCommitted) {
  QWidget window;
  window.show();
  QString label, cancel_text;
  ModalScript script({CancelProgress(&label, &cancel_text)});
  // No delay, so the dialog shows while the work is still waiting to be cancelled.
  LongWork work(&window, 0ms);
  bool cancelled = false;
  work.Run([&cancelled](WorkMonitor& monitor) {
    monitor.Progress(1, 4);
    cancelled = WaitUntil([&] { return monitor.Cancelled(); });
  });
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(label, "Remplacement en cours…");
  EXPECT_EQ(cancel_text, "Annuler");
  EXPECT_EQ(script.remaining(), 0u);
}

TEST(LongWork, WhileCommittingTheDialogSaysSoAndCannotCancel) {
  QWidget window;
  window.show();
  LongWork work(&window, 0ms);
  std::atomic<bool> checked{false};
  QString label;
  // These start as the opposite of what is expected at the end, so a check that never ran makes
  // the test fail.
  bool button_enabled = true, visible_after_escape = false, visible_after_close = false;
  bool stop_accepted = true;
  ModalScript script({[&](QWidget* shown) {
    auto* dialog = qobject_cast<QProgressDialog*>(shown);
    ASSERT_NE(dialog, nullptr);
    // The dialog may be shown before the work says it is committing, so its button is polled every
    // 10 ms until it is disabled. The timer belongs to the dialog and goes with it.
    auto* check = new QTimer(dialog);
    QObject::connect(check, &QTimer::timeout, [&, dialog, check] {
      auto* button = dialog->findChild<QPushButton*>();
      if (button == nullptr || button->isEnabled()) return;  // not told yet
      check->stop();
      label = dialog->labelText();
      button_enabled = button->isEnabled();
      PressKey(dialog, Qt::Key_Escape);
      visible_after_escape = dialog->isVisible();
      dialog->close();
      visible_after_close = dialog->isVisible();
      stop_accepted = work.Stop();
      // Comes last: it releases the work, and the dialog must still be up for the attempts above.
      checked = true;
    });
    check->start(10);
  }});
  bool cancelled = true;
  work.Run([&](WorkMonitor& monitor) {
    monitor.Progress(4, 4);
    monitor.Committing();
    EXPECT_TRUE(WaitUntil([&] { return checked.load(); }));
    cancelled = monitor.Cancelled();
  });
  EXPECT_EQ(label, "Enregistrement du fichier en cours…");
  EXPECT_FALSE(button_enabled);
  EXPECT_TRUE(visible_after_escape);
  EXPECT_TRUE(visible_after_close);
  EXPECT_FALSE(stop_accepted);
  EXPECT_FALSE(cancelled);
}

TEST(LongWork, EndingStopsTheWorkUnlessItIsCommitting) {
  QWidget window;
  remplacer::window::OpenDialog open_dialog;
  for (const bool committing : {false, true}) {
    SCOPED_TRACE(committing ? "committing" : "reading");
    // A new toolkit for each round, because Ending() remains true after the work is over.
    QtCommandToolkit toolkit(&window, open_dialog);
    toolkit.SetProgressDelay(1h);

    std::atomic<bool> ready{false}, asked{false};
    bool may_end_now = true;
    QTimer asker;
    QObject::connect(&asker, &QTimer::timeout, [&] {
      // Waits until the work has passed its call to Committing(), if any, then asks only once, so
      // that the answer kept is the one given while the work ran.
      if (!ready || asked) return;
      may_end_now = toolkit.RequestEnd();
      asked = true;
    });
    asker.start(1);
    bool cancelled = false;
    toolkit.RunLongWork([&](WorkMonitor& monitor) {
      if (committing) monitor.Committing();
      ready = true;
      EXPECT_TRUE(WaitUntil([&] { return asked.load(); }));
      cancelled = monitor.Cancelled();
    });
    // Refused in both rounds since work is still running; what differs is its fate: cancelled when
    // reading, left to finish when committing.
    EXPECT_FALSE(may_end_now);
    EXPECT_TRUE(toolkit.Ending());
    EXPECT_EQ(cancelled, !committing);
    EXPECT_TRUE(toolkit.RequestEnd()) << "nothing runs: the program may end at once";
  }
}

}  // namespace
