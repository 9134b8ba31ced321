#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "replace/byte_stream.h"

namespace remplacer {

// A piece of the current line, without its line break.
struct LineChunk {
  std::string_view bytes;
  bool line_ends = false;  // the line ends with these bytes (at a break or at the end of input)
};

// Splits a byte stream into lines: CR LF, a lone CR and a lone LF each end a
// line, and a break at the very end of the input adds no empty line. A fixed
// buffer rolls forward through the input, so memory does not grow with the
// file: a line longer than the buffer comes in several pieces.
class LineReader {
 public:
  // Reads `read_size` bytes at a time. A piece that does not end its line holds
  // at least `min_piece` bytes.
  LineReader(ByteSource& source, size_t read_size, size_t min_piece);

  // The next piece of the current line, starting at the first byte not yet
  // consumed; false at the end of input.
  bool Next(LineChunk& chunk);
  // The caller used the first `count` bytes of the last piece. A piece that ends
  // its line must be used whole; the rest of a piece that does not is offered
  // again, with more bytes behind it.
  void Consume(size_t count);

 private:
  bool Fill();

  ByteSource& source_;
  size_t read_size_;
  std::vector<char> buffer_;
  size_t begin_ = 0;      // first byte not consumed
  size_t end_ = 0;        // end of the bytes read
  size_t scanned_ = 0;    // no break lies in [begin_, scanned_)
  size_t break_at_ = 0;   // where the last complete piece's break is (== end_ at the end of input)
  bool piece_ends_line_ = false;
  bool at_end_ = false;   // the source is exhausted
  bool in_line_ = false;  // a piece of the current line went out without ending it
  bool skip_lf_ = false;  // a CR ended the last line; an LF right after it belongs to it
};

}  // namespace remplacer
