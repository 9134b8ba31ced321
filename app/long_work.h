#pragma once
// The long part of a command, away from the user-interface thread.

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/replace_command.h"

class QWidget;

namespace remplacer::window {

class ProgressDialog;

// Runs the long part of a command on a thread of its own. The window keeps
// painting but takes no input meanwhile, except a close (which ends the
// program after the command); once the work has run for `delay`, a progress
// dialog, the only window that takes input, tells how far it got and offers to
// cancel, until the new content is being committed, which cannot be stopped and
// which it then says.
class LongWork : private WorkMonitor {
 public:
  static constexpr std::chrono::milliseconds kDefaultDelay{1000};

  LongWork(QWidget* owner, std::chrono::milliseconds delay);
  ~LongWork();
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;

  // Returns once `work` has returned, and throws what it threw.
  void Run(const std::function<void(WorkMonitor&)>& work);

  // Asks the work to stop. False when it is already committing and will finish.
  bool Stop();

 private:
  enum class State { kRunning, kStopping, kCommitting };

  // WorkMonitor, called on the work's thread.
  void Progress(uint64_t done, uint64_t total) override;
  bool Cancelled() override;
  void Committing() override;

  // On the user-interface thread: opens the dialog once the delay is over, and
  // brings it up to date.
  void UpdateDialog();

  QWidget* owner_;
  std::chrono::milliseconds delay_;
  QElapsedTimer clock_;
  std::atomic<State> state_{State::kRunning};
  std::atomic<uint64_t> done_{0};
  std::atomic<uint64_t> total_{0};
  std::unique_ptr<ProgressDialog> dialog_;
};

}  // namespace remplacer::window
