#pragma once

#include <memory>
#include <string_view>

#include "replace/byte_stream.h"
#include "replace/line_splitter.h"
#include "replace/match_sink.h"

namespace remplacer {

// Writes lines each ended with CR LF, whatever break they had, and hands the
// bytes to the sink in large writes.
class LineWriter final : public MatchSink {
 public:
  // With no sink the bytes are dropped, as a dry run wants.
  explicit LineWriter(ByteSink* sink);

  // Text whose line breaks are rewritten as CR LF.
  void Text(std::string_view text) override;
  // Bytes inside a line, taken as they are.
  void Replacement(std::string_view replacement) override;
  // One whole line, taken as it is, and its CR LF.
  void Line(std::string_view line);
  // Ends the last line, if it had no break, and writes out everything.
  void Finish();

 private:
  void Append(std::string_view bytes);
  void Flush();

  static constexpr size_t kCapacity = 1 << 20;
  static constexpr size_t kMinPart = 4096;
  ByteSink* sink_;
  LineSplitter splitter_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

}  // namespace remplacer
