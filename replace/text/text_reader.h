#pragma once
// Reading a byte stream through a buffer of fixed size.

#include <cstddef>
#include <memory>
#include <string_view>

#include "replace/base/byte_stream.h"
#include "replace/base/reusable_buffer.h"

namespace remplacer {

// A fixed buffer that rolls forward through a byte stream, so that memory does
// not grow with the input: the caller takes what it can of the bytes on offer,
// and what it leaves comes again at the head of the next offer, with more bytes
// behind it.
//
// Example:
//   TextReader reader(source, 1 << 20, longest_match);
//   std::string_view text;
//   bool at_end = false;
//   while (reader.Next(text, at_end)) {
//     // Takes what it can; a match cut by the end of the offer is left for the
//     // next one, which begins with it.
//     reader.Consume(TakeWhatCanBeTaken(text, at_end));
//   }
class TextReader {
 public:
  // Reads `read_size` bytes at a time. An offer that is not the last holds what
  // the caller left of the one before and `read_size` bytes more, or
  // `read_size + min_offer` bytes in all when that is less: a caller that leaves
  // fewer than `min_offer` bytes always gets new ones behind them, and one that
  // leaves a whole offer sees it grow until it holds at least `min_offer`. The
  // buffer is `memory` when given, so that the caller can lend the same memory
  // to one file after another.
  TextReader(ByteSource& source, size_t read_size, size_t min_offer,
             ReusableBuffer* memory = nullptr);

  // The bytes not yet consumed, and whether the input ends with them. False when
  // nothing is left.
  bool Next(std::string_view& text, bool& at_end);
  void Consume(size_t count) { begin_ += count; }

 private:
  ByteSource& source_;
  size_t read_size_;
  ReusableBuffer own_memory_;
  char* buffer_;
  size_t capacity_;
  size_t begin_ = 0;  // first byte not consumed
  size_t end_ = 0;    // end of the bytes read
  bool at_end_ = false;
};

}  // namespace remplacer
