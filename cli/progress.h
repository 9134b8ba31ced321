#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace remplacer::cli {

// Shows how far a long rewrite has gone on standard error, when that is a
// terminal and the work has lasted more than a second; quiet otherwise.
class ProgressLine {
 public:
  explicit ProgressLine(std::string file);
  ~ProgressLine();
  void Report(uint64_t done, uint64_t total);
  // Another rewrite of the file holds it: says so, on a terminal.
  void Waiting();

 private:
  std::string file_;
  bool terminal_;
  bool shown_ = false;
  int last_percent_ = -1;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace remplacer::cli
