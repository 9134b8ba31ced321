#pragma once
// The long part of a command, away from the user-interface thread.

#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "app/command/long_work_state.h"

class QWidget;

namespace remplacer::window {

class ProgressDialog;

// Runs the long part of a command on a thread of its own. The window keeps
// painting but takes no input meanwhile, except a close (which ends the
// program after the command); once the work has run for `delay`, a progress
// dialog, the only window that takes input, tells how far it got and offers to
// cancel, until the new content is being committed, which cannot be stopped and
// which it then says.
class LongWork {
 public:
  static constexpr std::chrono::milliseconds kDefaultDelay{1000};

  LongWork(QWidget* owner, std::chrono::milliseconds delay);
  ~LongWork();
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;

  // Returns once `work` has returned, and throws what it threw.
  void Run(const std::function<void(WorkMonitor&)>& work);

  // Asks the work to stop. False when it is already committing and will finish.
  bool Stop() { return state_.Stop(); }

  // What RequestEnd of a toolkit stops.
  LongWorkState& state() { return state_; }

 private:
  // On the user-interface thread: opens the dialog once the delay is over, and
  // brings it up to date.
  void UpdateDialog();

  QWidget* owner_;
  std::chrono::milliseconds delay_;
  QElapsedTimer clock_;
  LongWorkState state_;
  std::unique_ptr<ProgressDialog> dialog_;
};

}  // namespace remplacer::window
