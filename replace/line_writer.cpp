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
  splitter_.Feed(
      text, [this](std::string_view piece) { Append(piece); }, [this] { Append("\r\n"); });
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
