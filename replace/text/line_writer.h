#pragma once
// Writing lines with the chosen breaks.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "replace/base/byte_stream.h"
#include "replace/base/reusable_buffer.h"
#include "replace/text/line_splitter.h"
#include "replace/text/match_sink.h"

namespace remplacer {

enum class LineBreaks {
  kCrLf,  // every line ends in CR LF, the last one included
  kKeep,  // each line keeps the break it had, or none
};

// Writes lines with the chosen breaks and hands the bytes to the sink in large
// writes. Content that fits in the buffer goes out in a single write at Finish.
class LineWriter final : public MatchSink {
 public:
  // The most the buffer holds before handing bytes on.
  static constexpr size_t kCapacity = 1 << 20;

  // With no sink the bytes are dropped, as a dry run wants. `memory`, when
  // given, is lent by the caller for one file after another; `expected_size` is
  // how much the buffer holds at first, before it grows.
  explicit LineWriter(ByteSink* sink, LineBreaks breaks = LineBreaks::kCrLf,
                      ReusableBuffer* memory = nullptr, size_t expected_size = kCapacity);

  // Text whose line breaks are written as chosen.
  void Text(std::string_view text) override;
  // Bytes inside a line, taken as they are.
  void Replacement(std::string_view replacement) override;
  // One whole line, taken as it is, and its CR LF.
  void Line(std::string_view line);
  // Ends the last line, if it had no break and breaks are CR LF, and writes out
  // everything.
  void Finish();
  // After Finish: whether a break was written otherwise than it came (a lone
  // LF or CR made CR LF, or a last line given one).
  bool BreaksChanged() const { return bytes_added_ > 0; }

 private:
  void Append(std::string_view bytes);
  // Grows the buffer, up to its capacity, until it has room for `size` more bytes.
  void Grow(size_t size);
  // Hands what the buffer holds to the sink, and empties it.
  void HandOn();

  static constexpr size_t kMinPart = 4096;

  ByteSink* sink_;
  LineBreaks breaks_;
  LineSplitter splitter_;
  ReusableBuffer own_memory_;
  ReusableBuffer& memory_;
  char* buffer_;
  size_t capacity_;
  size_t used_ = 0;
  // What the breaks made CR LF added to the text: a break is never made shorter.
  uint64_t bytes_added_ = 0;
};

}  // namespace remplacer
