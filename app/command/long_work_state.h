#pragma once
// The long part of a command as both of its threads see it.

#include <atomic>
#include <cstdint>

#include "app/command/work_monitor.h"

namespace remplacer::window {

// The work reports here from its thread; the user-interface thread reads how
// far it got and asks it to stop. The work runs until asked to stop, or until
// it commits the new content, which cannot be stopped: a stop asked for after
// that is refused, and the work finishes.
class LongWorkState final : public WorkMonitor {
 public:
  // Asks the work to stop. False when it is already committing and will finish.
  bool Stop();

  bool stopping() const { return state_.load() == State::kStopping; }
  bool committing() const { return state_.load() == State::kCommitting; }
  uint64_t done() const { return done_.load(std::memory_order_relaxed); }
  uint64_t total() const { return total_.load(std::memory_order_relaxed); }

  // WorkMonitor, called on the work's thread.
  void Progress(uint64_t done, uint64_t total) override;
  bool Cancelled() override { return stopping(); }
  void Committing() override;

 private:
  enum class State { kRunning, kStopping, kCommitting };

  std::atomic<State> state_{State::kRunning};
  std::atomic<uint64_t> done_{0};
  std::atomic<uint64_t> total_{0};
};

}  // namespace remplacer::window
