/*
 * Runs the work on a second thread while a local event loop keeps the calling thread handling
 * events. A timer on the calling thread polls state_, into which the work reports, and brings the
 * dialog up to date from it, so the work never touches a widget.
 */
#include "app/qt/long_work.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "app/qt/input_blocker.h"
#include "app/qt/progress_dialog.h"

namespace remplacer::window {

namespace {
// How often the dialog is brought up to date.
constexpr std::chrono::milliseconds kRefresh{50};
}  // namespace

LongWork::LongWork(QWidget* owner, std::chrono::milliseconds delay)
    : owner_(owner), delay_(delay) {}

LongWork::~LongWork() = default;

void LongWork::Run(const std::function<void(WorkMonitor&)>& work) {
  InputBlocker blocker;
  clock_.start();
  // With a delay of zero the dialog opens here, before the work starts; otherwise a later tick
  // opens it.
  UpdateDialog();
  if (dialog_) blocker.Allow(dialog_.get());

  std::exception_ptr failure;
  // An exception leaving the thread's function would end the program, so it is carried over in
  // `failure`, which is read only after wait().
  std::unique_ptr<QThread> thread(QThread::create([this, &work, &failure] {
    try {
      work(state_);
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  QEventLoop loop;
  // The signal comes from the other thread, so quit() is queued: work that ends before exec()
  // starts still ends the loop.
  QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, &loop, [this, &blocker] {
    UpdateDialog();
    if (dialog_) blocker.Allow(dialog_.get());
  });
  refresh.start(kRefresh);
  thread->start();
  loop.exec();
  // The loop also ends when the whole program is told to quit: the work must
  // still end first, as it holds the file.
  thread->wait();
  dialog_.reset();
  if (failure) std::rethrow_exception(failure);
}

void LongWork::UpdateDialog() {
  if (!dialog_) {
    if (clock_.elapsed() < delay_.count()) return;
    dialog_ = std::make_unique<ProgressDialog>(owner_);
    QObject::connect(dialog_.get(), &QProgressDialog::canceled, dialog_.get(), [this] { Stop(); });
    dialog_->show();
  }
  const uint64_t total = state_.total();
  // A total of 0 would divide by zero. With a maximum of 1000, 3 units done of 8 give 375.
  if (total > 0 && !state_.stopping()) {
    const uint64_t done = std::min(state_.done(), total);
    dialog_->setValue(static_cast<int>(done * dialog_->maximum() / total));
  }
  if (state_.committing()) dialog_->SetCommitting();
}

}  // namespace remplacer::window
