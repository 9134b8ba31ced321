#include "replace/line_writer.h"

#include <cstring>

namespace remplacer {

LineWriter::LineWriter(ByteSink* sink) : sink_(sink), buffer_(new char[kCapacity]) {}

void LineWriter::Append(std::string_view bytes) {
  if (used_ + bytes.size() > kCapacity) {
    Flush();
    if (bytes.size() > kCapacity) {
      if (sink_ != nullptr) sink_->Write(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void LineWriter::Flush() {
  if (sink_ != nullptr && used_ > 0) sink_->Write(buffer_.get(), used_);
  used_ = 0;
}

void LineWriter::Text(std::string_view text) {
  if (sink_ == nullptr) return;  // a dry run: nothing to split or keep
  while (!text.empty()) {
    // A byte becomes two at most (a lone CR or LF becomes CR LF), so a part of
    // half the free room fits without further checks.
    if (kCapacity - used_ < 2 * kMinPart) Flush();
    std::string_view part = text.substr(0, (kCapacity - used_) / 2);
    text.remove_prefix(part.size());
    char* out = buffer_.get() + used_;
    splitter_.Feed(
        part,
        [&out](std::string_view piece) {
          std::memcpy(out, piece.data(), piece.size());
          out += piece.size();
        },
        [&out] {
          out[0] = '\r';
          out[1] = '\n';
          out += 2;
        });
    used_ = static_cast<size_t>(out - buffer_.get());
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
  splitter_.Finish([this] { Append("\r\n"); });
  Flush();
}

}  // namespace remplacer
