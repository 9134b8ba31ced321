/*
 * Moves the unconsumed tail to the buffer's head and reads behind it, so a view from Next holds
 * only until the following call.
 */
#include "replace/text/text_reader.h"

#include <algorithm>
#include <cstring>

namespace remplacer {

TextReader::TextReader(ByteSource& source, size_t read_size, size_t min_offer,
                       ReusableBuffer* memory)
    : source_(source),
      read_size_(std::max<size_t>(read_size, 1)),
      capacity_(read_size_ + std::max<size_t>(min_offer, 1)) {
  buffer_ = (memory != nullptr ? *memory : own_memory_).Reserve(capacity_);
}

bool TextReader::Next(std::string_view& text, bool& at_end) {
  if (!at_end_) {
    std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    // Fill until a whole read has come in, so that each offer is large.
    size_t wanted = std::min(capacity_, end_ + read_size_);
    // With read_size 1000, min_offer 100 and 300 bytes left over, wanted is min(1100, 1300), so
    // 800 are read.
    while (end_ < wanted) {
      size_t got = source_.Read(buffer_ + end_, wanted - end_);
      // At least one byte was asked for, so zero means the input's end.
      if (got == 0) {
        at_end_ = true;
        break;
      }
      end_ += got;
    }
  }
  text = std::string_view(buffer_ + begin_, end_ - begin_);
  at_end = at_end_;
  // After the end, unconsumed bytes are offered again without reading.
  return !(at_end_ && text.empty());
}

}  // namespace remplacer
