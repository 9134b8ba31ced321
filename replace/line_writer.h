#pragma once

#include <string>

#include "replace/byte_stream.h"

namespace remplacer {

// Gathers the output lines, each ended with CR LF, and hands them to the sink in
// large writes.
class LineWriter {
 public:
  // With no sink the bytes are dropped, as a dry run wants.
  explicit LineWriter(ByteSink* sink) : sink_(sink) {}

  // Where the bytes of the current line go.
  std::string& pending() { return pending_; }
  // Ends the current line.
  void EndLine() {
    pending_ += "\r\n";
    FlushIfFull();
  }
  void FlushIfFull() {
    if (pending_.size() >= kFlushSize) Flush();
  }
  void Flush();

 private:
  static constexpr size_t kFlushSize = 1 << 20;
  ByteSink* sink_;
  std::string pending_;
};

}  // namespace remplacer
