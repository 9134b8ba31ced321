#include "replace/line_reader.h"

#include <algorithm>
#include <cstring>

namespace remplacer {
namespace {

const char* FindLineBreak(const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    if (*p == '\n' || *p == '\r') return p;
  }
  return end;
}

}  // namespace

LineReader::LineReader(ByteSource& source, size_t read_size, size_t min_piece)
    : source_(source), read_size_(std::max<size_t>(read_size, 1)) {
  buffer_.resize(read_size_ + std::max<size_t>(min_piece, 1));
}

bool LineReader::Fill() {
  if (at_end_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    scanned_ = scanned_ > begin_ ? scanned_ - begin_ : 0;
    begin_ = 0;
  }
  size_t room = buffer_.size() - end_;
  if (room == 0) return false;
  size_t got = source_.Read(buffer_.data() + end_, std::min(room, read_size_));
  if (got == 0) at_end_ = true;
  end_ += got;
  return true;
}

bool LineReader::Next(LineChunk& chunk) {
  for (;;) {
    if (skip_lf_ && begin_ < end_) {
      if (buffer_[begin_] == '\n') ++begin_;
      skip_lf_ = false;
    }
    if (!skip_lf_) {
      scanned_ = std::max(scanned_, begin_);
      const char* found = FindLineBreak(buffer_.data() + scanned_, buffer_.data() + end_);
      scanned_ = static_cast<size_t>(found - buffer_.data());
      // A line whose earlier pieces used up all its bytes still ends, empty-handed,
      // when the input does.
      if (scanned_ < end_ || (at_end_ && (begin_ < end_ || in_line_))) {
        break_at_ = scanned_;
        piece_ends_line_ = true;
        in_line_ = false;
        chunk = {std::string_view(buffer_.data() + begin_, scanned_ - begin_), true};
        return true;
      }
    }
    if (at_end_) return false;
    if (!Fill()) {
      // The buffer is full of one line: hand over what there is.
      piece_ends_line_ = false;
      in_line_ = true;
      chunk = {std::string_view(buffer_.data() + begin_, end_ - begin_), false};
      return true;
    }
  }
}

void LineReader::Consume(size_t count) {
  if (!piece_ends_line_) {
    begin_ += count;
    return;
  }
  // The whole line is used: step over its break.
  begin_ = break_at_;
  if (begin_ < end_) {
    skip_lf_ = buffer_[begin_] == '\r';
    ++begin_;
  }
}

}  // namespace remplacer
