#include "app/command/long_work_state.h"

namespace remplacer::window {

bool LongWorkState::Stop() {
  State expected = State::kRunning;
  return state_.compare_exchange_strong(expected, State::kStopping) || expected == State::kStopping;
}

void LongWorkState::Progress(uint64_t done, uint64_t total) {
  total_.store(total, std::memory_order_relaxed);
  done_.store(done, std::memory_order_relaxed);
}

void LongWorkState::Committing() {
  // A stop asked for since the work last looked comes too late: the window
  // says so by turning to the committing state, and the command then confirms.
  state_.store(State::kCommitting);
}

}  // namespace remplacer::window
