#include "replace/text/line_writer.h"

#include <algorithm>
#include <cstring>

namespace remplacer {

LineWriter::LineWriter(ByteSink* sink, LineBreaks breaks, ReusableBuffer* memory,
                       size_t expected_size)
    : sink_(sink), breaks_(breaks), memory_(memory != nullptr ? *memory : own_memory_) {
  // Memory lent already grown is used whole.
  capacity_ = std::min(kCapacity, std::max({expected_size, memory_.capacity(), size_t{64}}));
  buffer_ = memory_.Reserve(capacity_);
}

void LineWriter::Grow(size_t size) {
  if (used_ + size <= capacity_ || capacity_ == kCapacity) return;
  capacity_ = std::min(kCapacity, std::max(used_ + size, 2 * capacity_));
  buffer_ = memory_.Reserve(capacity_, used_);
}

void LineWriter::Append(std::string_view bytes) {
  Grow(bytes.size());
  if (bytes.size() > capacity_ - used_) {
    HandOn();
    if (bytes.size() > capacity_) {
      if (sink_ != nullptr) sink_->Write(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void LineWriter::HandOn() {
  if (sink_ != nullptr && used_ > 0) sink_->Write(buffer_, used_);
  used_ = 0;
}

void LineWriter::Text(std::string_view text) {
  if (sink_ == nullptr) return;  // a dry run: nothing to split or keep
  if (breaks_ == LineBreaks::kKeep) {
    Append(text);
    return;
  }
  while (!text.empty()) {
    // A byte becomes two at most (a lone CR or LF becomes CR LF), so a part of
    // half the free room, less the splitter's slack, fits without further checks.
    constexpr size_t kSlack = LineSplitter::kCrLfSlack;
    Grow(2 * text.size() + kSlack);
    if (capacity_ - used_ < 2 * std::min(text.size(), kMinPart) + kSlack) HandOn();
    std::string_view part = text.substr(0, (capacity_ - used_ - kSlack) / 2);
    text.remove_prefix(part.size());
    const size_t before = used_;
    used_ = static_cast<size_t>(splitter_.CopyWithCrLf(part, buffer_ + used_) - buffer_);
    // An LF cut from its CR comes out one byte short, its CR one byte long.
    bytes_added_ += used_ - before;
    bytes_added_ -= part.size();
  }
}

void LineWriter::Replacement(std::string_view replacement) {
  splitter_.NoteText();
  Append(replacement);
}

void LineWriter::Line(std::string_view line) {
  Append(line);
  Append("\r\n");
}

void LineWriter::Finish() {
  if (breaks_ == LineBreaks::kCrLf) {
    splitter_.Finish([this] {
      Append("\r\n");
      bytes_added_ += 2;
    });
  }
  HandOn();
}

}  // namespace remplacer
