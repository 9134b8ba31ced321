#include "replace/line_writer.h"

#include <algorithm>
#include <cstring>

#include "replace/byte_scan.h"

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
    Flush();
    if (bytes.size() > capacity_) {
      if (sink_ != nullptr) sink_->Write(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void LineWriter::Flush() {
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
    // half the free room fits without further checks.
    Grow(2 * text.size());
    if (capacity_ - used_ < 2 * std::min(text.size(), kMinPart)) Flush();
    std::string_view part = text.substr(0, (capacity_ - used_) / 2);
    // A piece is copied in blocks where a block's slack past its end is still
    // in the text and in the buffer.
    const char* const text_end = text.data() + text.size();
    const char* const out_end = buffer_ + capacity_;
    text.remove_prefix(part.size());
    char* out = buffer_ + used_;
    splitter_.Feed(
        part,
        [&out, text_end, out_end](std::string_view piece) {
          const char* const piece_end = piece.data() + piece.size();
          if (text_end - piece_end >= kBlockSlack &&
              out_end - (out + piece.size()) >= kBlockSlack) {
            CopyInBlocks(out, piece.data(), piece.size());
          } else {
            std::memcpy(out, piece.data(), piece.size());
          }
          out += piece.size();
        },
        [&out] {
          out[0] = '\r';
          out[1] = '\n';
          out += 2;
        });
    used_ = static_cast<size_t>(out - buffer_);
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
  if (breaks_ == LineBreaks::kCrLf) splitter_.Finish([this] { Append("\r\n"); });
  Flush();
}

}  // namespace remplacer
