#pragma once
// What the long part of a command tells the window and asks of it.

#include <cstdint>

namespace remplacer::window {

// Called on the thread the work runs on.
class WorkMonitor {
 public:
  // `done` of `total` units of the work are behind.
  virtual void Progress(uint64_t done, uint64_t total) = 0;
  // Whether the user asked to stop.
  virtual bool Cancelled() = 0;
  // The new content is taking the file's place; from now on it cannot be stopped.
  virtual void Committing() = 0;

 protected:
  ~WorkMonitor() = default;
};

}  // namespace remplacer::window
