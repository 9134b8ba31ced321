#pragma once

#include <QElapsedTimer>
#include <chrono>
#include <cstdint>
#include <memory>

class QProgressDialog;
class QWidget;

namespace remplacer::window {

// Feedback for a command that runs on the user-interface thread. Nothing shows
// until the command has run for `delay`; from then on a modal progress dialog
// tells how far it got and offers to cancel, and events are processed at each
// call so that it repaints and its button works. The dialog goes when this does.
class LongWork {
 public:
  static constexpr std::chrono::milliseconds kDefaultDelay{1000};

  explicit LongWork(QWidget* owner, std::chrono::milliseconds delay = kDefaultDelay);
  ~LongWork();
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;

  // `done` of `total` units of the work are behind.
  void Progress(uint64_t done, uint64_t total);
  // Whether the user asked to stop.
  bool Cancelled();

 private:
  // Opens the dialog once the delay is over; whether it is open.
  bool Shown();

  QWidget* owner_;
  std::chrono::milliseconds delay_;
  QElapsedTimer clock_;
  std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace remplacer::window
