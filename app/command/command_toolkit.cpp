/*
 * Marks the program as ending before stopping any running work, so Ending() already holds when the
 * command returns.
 */
#include "app/command/command_toolkit.h"

namespace remplacer::window {

bool CommandToolkit::RequestEnd() {
  MarkEnding();
  if (running_ == nullptr) return true;
  running_->Stop();
  return false;
}

}  // namespace remplacer::window
