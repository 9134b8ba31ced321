#pragma once
// The progress line of a long run on a terminal.

#include <chrono>
#include <string>

#include "cli/parallel_rewrite.h"

namespace remplacer::cli {

// Shows how far the run has gone, in files and bytes, on standard error when
// that is a terminal and the run has lasted more than a second; quiet otherwise.
// The line is taken away before any other output, so that the two never mix.
class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Draws the line again if it has changed and a moment has passed.
  void Update(const RunCounters& counters);
  // Takes the line away; the next Update brings it back.
  void Clear();

 private:
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_at_;
  std::string shown_;  // the text on the screen, if any
};

}  // namespace remplacer::cli
